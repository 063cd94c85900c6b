#include "ecrans/session_tls.hpp"

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "ecrans/serveur/flux_socket.hpp"

namespace zizuze::ecrans {

namespace {

SSL* ssl_de(void* p)
{
    return static_cast<SSL*>(p);
}

} // namespace

BIO_METHOD* methode_bio_flux(const char* nom, int (*lire)(BIO*, char*, std::size_t, std::size_t*),
                             int (*ecrire)(BIO*, const char*, std::size_t, std::size_t*),
                             long (*controle)(BIO*, int, long, void*))
{
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, nom);
    if (m) {
        BIO_meth_set_read_ex(m, lire);
        BIO_meth_set_write_ex(m, ecrire);
        BIO_meth_set_ctrl(m, controle);
        BIO_meth_set_create(m, [](BIO* b) {
            BIO_set_init(b, 1);
            return 1;
        });
    }
    return m;
}

std::expected<void*, std::string> ssl_serveur_sur_bio(void* contexte_ssl, BIO_METHOD* methode)
{
    ERR_clear_error();
    SSL* ssl = methode ? SSL_new(static_cast<SSL_CTX*>(contexte_ssl)) : nullptr;
    BIO* bio = ssl ? BIO_new(methode) : nullptr;
    if (!bio) {
        SSL_free(ssl);
        return std::unexpected(texte_erreur_openssl());
    }
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    return ssl;
}

std::string texte_erreur_openssl(std::string_view defaut)
{
    const auto e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return std::string(defaut);
    char m[256];
    ERR_error_string_n(e, m, sizeof m);
    return m;
}

SessionTls::SessionTls(void* ssl, ModeTls mode, Attente attendre)
    : ssl_(ssl), mode_(mode), attendre_(std::move(attendre))
{
}

SessionTls::~SessionTls()
{
    SSL_free(ssl_de(ssl_));
}

bool SessionTls::fin_abrupte(int code, int errno_vu) const
{
    if (erreur_dessous_)
        return false;
    return fin_dessous_ || (code == SSL_ERROR_SYSCALL && errno_vu == 0);
}

std::expected<void, ErreurFlux> SessionTls::reprendre(int code, int errno_vu)
{
    if (code == SSL_ERROR_SYSCALL && errno_vu == EINTR && !erreur_dessous_)
        return {};
    if (mode_ == ModeTls::sondage && (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE))
        return attendre_(code == SSL_ERROR_WANT_READ);
    // A blocking stream's failure of any kind ends the session's use.
    if (mode_ == ModeTls::bloquant || code == SSL_ERROR_SYSCALL || code == SSL_ERROR_SSL)
        en_echec_ = true;
    if (erreur_dessous_)
        return std::unexpected(*std::exchange(erreur_dessous_, std::nullopt));
    switch (code) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        // A blocking socket only says "again" when its time-out ran out.
        return std::unexpected(ErreurFlux{GenreErreurFlux::delai, "délai dépassé"});
    case SSL_ERROR_SYSCALL:
        if (errno_vu == 0 || fin_dessous_)
            return std::unexpected(ErreurFlux{GenreErreurFlux::coupure, "fin de connexion inattendue"});
        return std::unexpected(erreur_systeme_flux(errno_vu));
    case SSL_ERROR_SSL:
        return std::unexpected(ErreurFlux{GenreErreurFlux::donnees_invalides, texte_erreur_openssl()});
    default:
        return std::unexpected(ErreurFlux{GenreErreurFlux::autre, "erreur TLS"});
    }
}

std::expected<std::size_t, ErreurFlux> SessionTls::lire(char* tampon, std::size_t taille)
{
    auto* ssl = ssl_de(ssl_);
    while (true) {
        ERR_clear_error();
        errno = 0;
        std::size_t lu = 0;
        const int rc = SSL_read_ex(ssl, tampon, taille, &lu);
        if (rc == 1)
            return lu;
        const int e = errno;
        const int code = SSL_get_error(ssl, rc);
        if (code == SSL_ERROR_ZERO_RETURN)
            return std::size_t{0};
        if (fin_abrupte(code, e)) {
            ERR_clear_error();
            en_echec_ = true;
            return std::size_t{0}; // the peer went without a close notification
        }
        if (auto r = reprendre(code, e); !r)
            return std::unexpected(r.error());
    }
}

bool SessionTls::guetter()
{
    auto* ssl = ssl_de(ssl_);
    ERR_clear_error();
    errno = 0;
    char octet = 0;
    std::size_t lu = 0;
    if (SSL_peek_ex(ssl, &octet, 1, &lu) == 1)
        return true;
    const int code = SSL_get_error(ssl, 0);
    if (code == SSL_ERROR_WANT_READ)
        return false;
    // The TLS layer allows nothing more after these, the close notification included.
    if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_SSL)
        en_echec_ = true;
    ERR_clear_error();
    return true;
}

std::expected<void, ErreurFlux> SessionTls::ecrire_tout(std::string_view o)
{
    auto* ssl = ssl_de(ssl_);
    while (!o.empty()) {
        ERR_clear_error();
        errno = 0;
        std::size_t ecrit = 0;
        // After a wait the same bytes are offered again, as the TLS layer requires.
        const int rc = SSL_write_ex(ssl, o.data(), o.size(), &ecrit);
        if (rc == 1) {
            o.remove_prefix(ecrit);
            continue;
        }
        const int e = errno;
        if (auto r = reprendre(SSL_get_error(ssl, rc), e); !r)
            return std::unexpected(r.error());
    }
    return {};
}

std::expected<void, ErreurFlux> SessionTls::fermer()
{
    auto* ssl = ssl_de(ssl_);
    // No close notification on a handshake that never ended (port scans, slow or refused
    // clients) nor after a failure.
    if (en_echec_ || !SSL_is_init_finished(ssl))
        return {};
    while (true) {
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_shutdown(ssl);
        if (rc >= 0)
            return {};
        const int e = errno;
        if (auto r = reprendre(SSL_get_error(ssl, rc), e); !r)
            return std::unexpected(r.error());
    }
}

} // namespace zizuze::ecrans
