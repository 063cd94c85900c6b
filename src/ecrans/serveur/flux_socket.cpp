#include "ecrans/serveur/flux_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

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

// The TLS layer's reads and writes of a LAN socket. Neither waits, except the first read
// of a wait between two requests; a read that the peer's end answered is remembered for
// the TLS layer's end-of-stream question.
struct BioSocket {
    static FluxTls& flux(BIO* b) { return *static_cast<FluxTls*>(BIO_get_data(b)); }

    static int lire(BIO* b, char* tampon, std::size_t taille, std::size_t* lu)
    {
        BIO_clear_retry_flags(b);
        auto& f = flux(b);
        const int drapeaux = f.lecture_bloquante_ ? 0 : MSG_DONTWAIT;
        while (true) {
            const auto n = ::recv(f.socket_.fd(), tampon, taille, drapeaux);
            if (n > 0) {
                // Once the next request has begun, its deadline governs the waits.
                f.lecture_bloquante_ = false;
                *lu = static_cast<std::size_t>(n);
                return 1;
            }
            if (n == 0) {
                f.fin_ = true;
                return 0;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A blocking read says "again" when the socket's time-out ran out.
                f.lecture_expiree_ = f.lecture_bloquante_;
                BIO_set_retry_read(b);
            }
            return 0;
        }
    }

    static int ecrire(BIO* b, const char* octets, std::size_t taille, std::size_t* ecrit)
    {
        BIO_clear_retry_flags(b);
        auto& f = flux(b);
        while (true) {
            const auto n = ::send(f.socket_.fd(), octets, taille, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) {
                *ecrit = static_cast<std::size_t>(n);
                return 1;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                BIO_set_retry_write(b);
            return 0;
        }
    }

    static long controle(BIO* b, int commande, long, void*)
    {
        switch (commande) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_EOF:
            return flux(b).fin_ ? 1 : 0;
        default:
            return 0;
        }
    }

    static BIO_METHOD* methode()
    {
        static BIO_METHOD* m = methode_bio_flux("connexion LAN", lire, ecrire, controle);
        return m;
    }
};

std::expected<std::unique_ptr<FluxTls>, std::string> FluxTls::creer(const ConfigTls& config, FluxSocket& socket,
                                                                     std::chrono::milliseconds delai_ecriture)
{
    auto ssl = ssl_serveur_sur_bio(config.contexte_ssl(), BioSocket::methode());
    if (!ssl)
        return std::unexpected(ssl.error());
    std::unique_ptr<FluxTls> f(new FluxTls(*ssl, socket, delai_ecriture));
    BIO_set_data(SSL_get_rbio(static_cast<SSL*>(*ssl)), f.get());
    return f;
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
    if (SSL_has_pending(static_cast<SSL*>(session_.ssl())))
        return true;
    // The wait is one blocking read, bounded by the socket's read time-out, set once for
    // the connection.
    const std::int64_t ms = std::max<std::int64_t>(1, delai.count());
    if (ms != delai_bloquant_ms_) {
        const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        if (::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return false;
        delai_bloquant_ms_ = ms;
    }
    lecture_bloquante_ = true;
    lecture_expiree_ = false;
    const bool vu = session_.guetter();
    lecture_bloquante_ = false;
    // Not yet a whole record: the rest is read within the next request's deadline.
    return vu || !lecture_expiree_;
}

} // namespace zizuze::ecrans
