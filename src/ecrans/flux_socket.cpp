#include "ecrans/flux_socket.hpp"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "ecrans/fichier_prive.hpp"

namespace zizuze::ecrans {

ErreurFlux erreur_systeme_flux(int code)
{
    GenreErreurFlux g = GenreErreurFlux::autre;
    if (code == EAGAIN || code == EWOULDBLOCK || code == ETIMEDOUT)
        g = GenreErreurFlux::delai;
    else if (code == ECONNRESET || code == ECONNABORTED || code == EPIPE)
        g = GenreErreurFlux::coupure;
    return ErreurFlux{g, texte_erreur_systeme(code)};
}

std::expected<void, ErreurFlux> FluxSocket::regler_delai_lecture(std::chrono::milliseconds delai)
{
    delai_ms_.exchange(std::max<std::int64_t>(1, delai.count()));
    return {};
}

std::expected<void, ErreurFlux> FluxSocket::appliquer_delai()
{
    const auto voulu = delai_ms_.load();
    if (voulu != 0 && voulu != applique_ms_) {
        timeval tv{static_cast<time_t>(voulu / 1000), static_cast<suseconds_t>((voulu % 1000) * 1000)};
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return std::unexpected(erreur_systeme_flux(errno));
        applique_ms_ = voulu;
    }
    return {};
}

std::expected<std::size_t, ErreurFlux> FluxSocket::lire(char* tampon, std::size_t taille)
{
    if (auto r = appliquer_delai(); !r)
        return std::unexpected(r.error());
    while (true) {
        const auto n = ::recv(fd_, tampon, taille, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::unexpected(erreur_systeme_flux(errno));
    }
}

std::expected<void, ErreurFlux> FluxSocket::ecrire_tout(std::string_view o)
{
    while (!o.empty()) {
        const auto n = ::send(fd_, o.data(), o.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(erreur_systeme_flux(errno));
        }
        o.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// ---------------------------------------------------------------- TLS

std::expected<std::unique_ptr<FluxTls>, std::string> FluxTls::creer(const ConfigTls& config, FluxSocket& socket)
{
    ERR_clear_error();
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(config.contexte_ssl()));
    if (!ssl || SSL_set_fd(ssl, socket.fd()) != 1) {
        SSL_free(ssl);
        char m[256];
        ERR_error_string_n(ERR_get_error(), m, sizeof m);
        return std::unexpected(std::string(m));
    }
    SSL_set_accept_state(ssl);
    return std::unique_ptr<FluxTls>(new FluxTls(ssl, socket));
}

FluxTls::~FluxTls()
{
    SSL_free(static_cast<SSL*>(ssl_));
}

ErreurFlux FluxTls::erreur(int rc)
{
    const int e = errno;
    auto* ssl = static_cast<SSL*>(ssl_);
    const int code = SSL_get_error(ssl, rc);
    switch (code) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return ErreurFlux{GenreErreurFlux::delai, "délai dépassé"};
    case SSL_ERROR_SYSCALL:
        if (e == 0)
            return ErreurFlux{GenreErreurFlux::coupure, "fin de connexion inattendue"};
        return erreur_systeme_flux(e);
    case SSL_ERROR_SSL: {
        char m[256] = "erreur TLS";
        if (const auto err = ERR_get_error())
            ERR_error_string_n(err, m, sizeof m);
        ERR_clear_error();
        return ErreurFlux{GenreErreurFlux::donnees_invalides, m};
    }
    default:
        return ErreurFlux{GenreErreurFlux::autre, "erreur TLS"};
    }
}

std::expected<std::size_t, ErreurFlux> FluxTls::lire(char* tampon, std::size_t taille)
{
    if (auto r = socket_.appliquer_delai(); !r)
        return std::unexpected(r.error());
    auto* ssl = static_cast<SSL*>(ssl_);
    while (true) {
        ERR_clear_error();
        errno = 0;
        std::size_t lu = 0;
        const int rc = SSL_read_ex(ssl, tampon, taille, &lu);
        if (rc == 1)
            return lu;
        const int code = SSL_get_error(ssl, rc);
        if (code == SSL_ERROR_ZERO_RETURN)
            return std::size_t{0};
        if (code == SSL_ERROR_SYSCALL && errno == EINTR)
            continue;
        if (code == SSL_ERROR_SYSCALL && errno == 0)
            return std::size_t{0}; // the peer closed without a close notification
        return std::unexpected(erreur(rc));
    }
}

std::expected<void, ErreurFlux> FluxTls::ecrire_tout(std::string_view o)
{
    auto* ssl = static_cast<SSL*>(ssl_);
    while (!o.empty()) {
        ERR_clear_error();
        errno = 0;
        std::size_t ecrit = 0;
        const int rc = SSL_write_ex(ssl, o.data(), o.size(), &ecrit);
        if (rc == 1) {
            o.remove_prefix(ecrit);
            continue;
        }
        if (SSL_get_error(ssl, rc) == SSL_ERROR_SYSCALL && errno == EINTR)
            continue;
        return std::unexpected(erreur(rc));
    }
    return {};
}

std::expected<void, ErreurFlux> FluxTls::regler_delai_lecture(std::chrono::milliseconds delai)
{
    return socket_.regler_delai_lecture(delai);
}

std::expected<void, ErreurFlux> FluxTls::fermer()
{
    auto* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_shutdown(ssl);
    if (rc < 0)
        return std::unexpected(erreur(rc));
    return {};
}

} // namespace zizuze::ecrans
