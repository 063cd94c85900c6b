// Our TLS server session inside a relay tunnel: OpenSSL reads and writes the tunnel
// through a BIO of our own (SessionTls in its blocking mode), and the routes see one more Flux.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "ecrans/certificat.hpp"
#include "ecrans/http/flux.hpp"
#include "ecrans/session_tls.hpp"
#include "relais/tunnel.hpp"

namespace zizuze::relais {

class FluxTunnel : public ecrans::Flux {
public:
    static std::expected<std::unique_ptr<FluxTunnel>, std::string> creer(const ecrans::ConfigTls& config, Tunnel& tunnel);
    std::expected<std::size_t, ecrans::ErreurFlux> lire(char* tampon, std::size_t taille) override
    {
        return session_->lire(tampon, taille);
    }
    std::expected<void, ecrans::ErreurFlux> ecrire_tout(std::string_view octets) override
    {
        return session_->ecrire_tout(octets);
    }
    // Every BIO write is sent as its frame at once: nothing waits in between.
    std::expected<void, ecrans::ErreurFlux> vider() override { return {}; }
    std::expected<void, ecrans::ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) override;
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point> echeance) override
    {
        echeance_ = echeance;
    }
    // Queues the close notification and sends it (after a finished handshake only).
    std::expected<void, ecrans::ErreurFlux> fermer() { return session_->fermer(); }

    // Called by the BIO.
    int bio_lire(char* tampon, std::size_t taille, std::size_t* lu);
    int bio_ecrire(const char* octets, std::size_t taille, std::size_t* ecrit);

private:
    FluxTunnel(Tunnel& tunnel) : tunnel_(tunnel) {}
    Tunnel& tunnel_;
    std::unique_ptr<ecrans::SessionTls> session_;
    std::uint64_t delai_lecture_ms_ = 15000;
    std::optional<std::chrono::steady_clock::time_point> echeance_;
};

} // namespace zizuze::relais
