#include "ecrans/serveur/flux_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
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
    auto voulu = delai_ms_.load();
    if (echeance_) {
        const auto reste =
            std::chrono::ceil<std::chrono::milliseconds>(*echeance_ - std::chrono::steady_clock::now()).count();
        if (reste <= 0)
            return std::unexpected(ErreurFlux{GenreErreurFlux::delai, "délai dépassé"});
        voulu = std::min<std::int64_t>(voulu, reste);
    }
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
    while (true) {
        // Again after a signal: the time-out is cut anew to what is left of the deadline.
        if (auto r = appliquer_delai(); !r)
            return std::unexpected(r.error());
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
    const int fd = socket.fd();
    timeval tv{};
    socklen_t l = sizeof tv;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &l) != 0)
        return std::unexpected(texte_erreur_systeme(errno));
    const auto delai_ecriture = std::chrono::milliseconds(std::int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
    ERR_clear_error();
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(config.contexte_ssl()));
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        char m[256];
        ERR_error_string_n(ERR_get_error(), m, sizeof m);
        return std::unexpected(std::string(m));
    }
    const int drapeaux = ::fcntl(fd, F_GETFL);
    if (drapeaux < 0 || ::fcntl(fd, F_SETFL, drapeaux | O_NONBLOCK) != 0) {
        const int e = errno;
        SSL_free(ssl);
        return std::unexpected(texte_erreur_systeme(e));
    }
    SSL_set_accept_state(ssl);
    return std::unique_ptr<FluxTls>(new FluxTls(ssl, socket, drapeaux, delai_ecriture));
}

FluxTls::~FluxTls()
{
    ::fcntl(socket_.fd(), F_SETFL, drapeaux_);
    SSL_free(static_cast<SSL*>(ssl_));
}

ErreurFlux FluxTls::erreur(int code, int errno_vu)
{
    switch (code) {
    case SSL_ERROR_SYSCALL:
        en_echec_ = true;
        if (errno_vu == 0)
            return ErreurFlux{GenreErreurFlux::coupure, "fin de connexion inattendue"};
        return erreur_systeme_flux(errno_vu);
    case SSL_ERROR_SSL: {
        en_echec_ = true;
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

std::expected<void, ErreurFlux> FluxTls::attendre(bool lecture)
{
    using namespace std::chrono;
    const auto delai = lecture ? socket_.delai_lecture() : delai_ecriture_;
    std::optional<steady_clock::time_point> fin;
    if (delai > milliseconds(0))
        fin = steady_clock::now() + delai;
    if (echeance_ && (!fin || *echeance_ < *fin))
        fin = echeance_;
    pollfd p{socket_.fd(), static_cast<short>(lecture ? POLLIN : POLLOUT), 0};
    while (true) {
        int attente = -1;
        if (fin) {
            const auto reste = ceil<milliseconds>(*fin - steady_clock::now()).count();
            if (reste <= 0)
                return std::unexpected(ErreurFlux{GenreErreurFlux::delai, "délai dépassé"});
            attente = static_cast<int>(std::min<std::int64_t>(reste, INT_MAX));
        }
        const int n = ::poll(&p, 1, attente);
        if (n > 0)
            return {}; // readiness, hang-up or error: the next TLS call tells which
        if (n < 0 && errno != EINTR)
            return std::unexpected(erreur_systeme_flux(errno));
    }
}

std::expected<void, ErreurFlux> FluxTls::reprendre(int code, int errno_vu)
{
    if (code == SSL_ERROR_WANT_READ)
        return attendre(true);
    if (code == SSL_ERROR_WANT_WRITE)
        return attendre(false);
    if (code == SSL_ERROR_SYSCALL && errno_vu == EINTR)
        return {};
    return std::unexpected(erreur(code, errno_vu));
}

std::expected<std::size_t, ErreurFlux> FluxTls::lire(char* tampon, std::size_t taille)
{
    auto* ssl = static_cast<SSL*>(ssl_);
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
        if (code == SSL_ERROR_SYSCALL && e == 0) {
            en_echec_ = true;
            return std::size_t{0}; // the peer closed without a close notification
        }
        if (auto r = reprendre(code, e); !r)
            return std::unexpected(r.error());
    }
}

std::expected<void, ErreurFlux> FluxTls::ecrire_tout(std::string_view o)
{
    auto* ssl = static_cast<SSL*>(ssl_);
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

std::expected<void, ErreurFlux> FluxTls::regler_delai_lecture(std::chrono::milliseconds delai)
{
    return socket_.regler_delai_lecture(delai);
}

std::expected<void, ErreurFlux> FluxTls::fermer()
{
    auto* ssl = static_cast<SSL*>(ssl_);
    // No close notification on a handshake that never ended (port scans, slow or refused
    // clients) nor after a fatal failure, where the TLS layer forbids it.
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
