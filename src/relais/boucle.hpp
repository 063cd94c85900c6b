// The relay control loop: keeps the control link open, learns the relay's ping rhythm,
// watches for silence, opens one tunnel per order and reconnects with a back-off that
// depends on why the link ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "coquille/relais.hpp"
#include "relais/tunnel.hpp"

namespace zizuze::relais {

inline constexpr std::uint32_t TUNNELS_MAX = 32;

struct ConfigurationRelais {
    std::string adresse;
    std::string jeton; // bearer token of the links
};

// Serves one tunnel (its client id lower-cased) and closes it.
using GestionnaireTunnel = std::function<void(Tunnel, const std::string&)>;

struct EntreesBoucle {
    std::function<std::optional<ConfigurationRelais>()> configuration;
    std::shared_ptr<std::atomic<bool>> arret;
    GestionnaireTunnel gestionnaire;
    // Tests give their own clock for the waits and their own randomness; left empty, the
    // waits are attendre_sauf_arret and the randomness the secure source.
    std::function<void(std::chrono::nanoseconds)> attendre;
    std::function<std::uint32_t()> hasard;
};

// Body of the thread "musique-relais"; ends once the stop flag is set.
void relais_boucle(EntreesBoucle entrees);

// Silence allowed from the welcome's "pingMs" (none or unusable: 75 s).
std::chrono::milliseconds limite_silence(std::optional<std::int64_t> ping_ms);

// Seconds before the next attempt; `echecs` is the failure counter, `r` in [0, 1).
double delai_reprise(const coquille::FinLien& fin, std::uint32_t echecs, double r);

} // namespace zizuze::relais
