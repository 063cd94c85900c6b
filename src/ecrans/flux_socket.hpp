// The two LAN streams: a plain TCP socket (its read time-out applied lazily before each
// read) and the TLS layer over it. The relay tunnel is a third Flux elsewhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ecrans/certificat.hpp"
#include "ecrans/flux.hpp"

namespace zizuze::ecrans {

class FluxSocket : public Flux {
public:
    explicit FluxSocket(int fd) : fd_(fd) {}
    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) override;
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) override;
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) override;
    // Applies the pending read time-out to the socket when it changed.
    std::expected<void, ErreurFlux> appliquer_delai();
    int fd() const { return fd_; }

private:
    int fd_;
    std::atomic<std::int64_t> delai_ms_{15000};
    std::int64_t applique_ms_ = 0;
};

class FluxTls : public Flux {
public:
    // None when the TLS layer cannot be made ("écrans : TLS impossible ...").
    static std::expected<std::unique_ptr<FluxTls>, std::string> creer(const ConfigTls& config, FluxSocket& socket);
    ~FluxTls() override;
    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) override;
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) override;
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) override;
    // Sends the close notification.
    std::expected<void, ErreurFlux> fermer();

private:
    FluxTls(void* ssl, FluxSocket& socket) : ssl_(ssl), socket_(socket) {}
    ErreurFlux erreur(int rc);
    void* ssl_;
    FluxSocket& socket_;
};

ErreurFlux erreur_systeme_flux(int code);

} // namespace zizuze::ecrans
