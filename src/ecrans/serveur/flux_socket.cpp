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

std::expected<std::size_t, ErreurFlux> recevoir_socket(int fd, char* tampon, std::size_t taille)
{
    while (true) {
        const auto n = ::recv(fd, tampon, taille, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::unexpected(erreur_systeme_flux(errno));
    }
}

std::expected<void, ErreurFlux> envoyer_socket(int fd, std::string_view o)
{
    while (!o.empty()) {
        const auto n = ::send(fd, o.data(), o.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(erreur_systeme_flux(errno));
        }
        o.remove_prefix(static_cast<std::size_t>(n));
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
    return envoyer_socket(fd_, o);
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

std::expected<void, ErreurFlux> FluxTls::regler_delai_lecture(std::chrono::milliseconds delai)
{
    return socket_.regler_delai_lecture(delai);
}

bool FluxTls::attendre_donnees(std::chrono::milliseconds delai)
{
    using namespace std::chrono;
    if (SSL_has_pending(static_cast<SSL*>(session_.ssl())))
        return true;
    const auto fin = steady_clock::now() + delai;
    pollfd p{socket_.fd(), POLLIN, 0};
    while (true) {
        const auto reste = ceil<milliseconds>(fin - steady_clock::now()).count();
        if (reste <= 0)
            return false;
        const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(reste, INT_MAX)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

} // namespace zizuze::ecrans
