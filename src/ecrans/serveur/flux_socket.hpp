// The two LAN streams: a plain TCP socket (its read time-out applied lazily before each
// read) and the TLS session over it (SessionTls in its polling mode), which reads and
// writes without waiting and waits with poll so that one TLS read (many socket reads)
// keeps to its time-outs and deadline. The relay tunnel is a third Flux elsewhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ecrans/certificat.hpp"
#include "ecrans/http/flux.hpp"
#include "ecrans/session_tls.hpp"

namespace zizuze::ecrans {

class FluxSocket : public Flux {
public:
    explicit FluxSocket(int fd) : fd_(fd) {}
    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) override;
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) override;
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) override;
    // Each read is one recv whose time-out is cut to the time left; writes keep the
    // socket's own send time-out (nothing is written on this stream before the head is in).
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point> echeance) override
    {
        echeance_ = echeance;
    }
    // Applies the pending read time-out (cut to the deadline) to the socket when it changed.
    std::expected<void, ErreurFlux> appliquer_delai();
    std::chrono::milliseconds delai_lecture() const { return std::chrono::milliseconds(delai_ms_.load()); }
    int fd() const { return fd_; }

private:
    int fd_;
    std::atomic<std::int64_t> delai_ms_{15000};
    std::int64_t applique_ms_ = 0;
    std::optional<std::chrono::steady_clock::time_point> echeance_;
};

class FluxTls : public Flux {
public:
    // None when the TLS layer cannot be made ("écrans : TLS impossible ..."). The socket
    // stays in blocking mode: the TLS layer reads and writes it through a BIO of our own
    // that does not wait (each "again" is waited for with poll, within `delai_ecriture`
    // for writes, the read time-out and the deadline), except for the wait between two
    // requests, which is one blocking read.
    static std::expected<std::unique_ptr<FluxTls>, std::string> creer(const ConfigTls& config, FluxSocket& socket,
                                                                        std::chrono::milliseconds delai_ecriture);

    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) override
    {
        return session_.lire(tampon, taille);
    }
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) override
    {
        return session_.ecrire_tout(octets);
    }
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) override;
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point> echeance) override
    {
        echeance_ = echeance;
    }
    // Sends the close notification, only after a finished handshake and when the TLS layer
    // has not failed.
    std::expected<void, ErreurFlux> fermer() { return session_.fermer(); }
    // True when bytes came (or the peer closed) within `delai`, or some are already held
    // by the TLS layer: between two requests of a kept-alive connection. The wait is the
    // read of the next request itself, whose bytes the TLS layer then holds.
    bool attendre_donnees(std::chrono::milliseconds delai);

private:
    friend struct BioSocket;
    FluxTls(void* ssl, FluxSocket& socket, std::chrono::milliseconds delai_ecriture)
        : socket_(socket), delai_ecriture_(delai_ecriture),
          session_(ssl, ModeTls::sondage, [this](bool lecture) { return attendre(lecture); })
    {
    }
    // Waits until the socket can be read (or written), within the time-out of that
    // direction (zero: none) and the deadline. Signals are waited through.
    std::expected<void, ErreurFlux> attendre(bool lecture);

    FluxSocket& socket_;
    std::chrono::milliseconds delai_ecriture_;
    std::optional<std::chrono::steady_clock::time_point> echeance_;
    // The BIO's state: whether its next read may block (and then ran out of time), whether
    // the peer ended the stream, and the read time-out last set on the socket.
    bool lecture_bloquante_ = false;
    bool lecture_expiree_ = false;
    bool fin_ = false;
    std::int64_t delai_bloquant_ms_ = 0;
    SessionTls session_;
};

ErreurFlux erreur_systeme_flux(int code);
// One recv of a connected socket, made again after a signal.
std::expected<std::size_t, ErreurFlux> recevoir_socket(int fd, char* tampon, std::size_t taille);
// Every byte to a connected socket, through signals and short writes, never raising SIGPIPE.
std::expected<void, ErreurFlux> envoyer_socket(int fd, std::string_view octets);

} // namespace zizuze::ecrans
