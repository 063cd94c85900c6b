// Season numbering rules: the episode counts of the seasons before the highest one, and the
// absolute number of each episode. Season 0 and episode 0 mean "none".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace zizuze::mediatheque {

struct SaisonEpisode {
    std::uint16_t saison = 0;
    std::uint16_t episode = 0;
    bool operator==(const SaisonEpisode&) const = default;
};

struct NumeroAbsolu {
    std::uint16_t saison = 0;
    std::uint16_t episode = 0;
    // Wider than an episode number: nine seasons of 9999 episodes do not fit 16 bits.
    std::optional<std::uint32_t> absolu;
    bool operator==(const NumeroAbsolu&) const = default;
};

using ComptesSaisons = std::map<std::uint16_t, std::uint16_t>;

// The counts of the seasons strictly below the highest season of the pairs whose season and
// episode are both set.
ComptesSaisons comptes_saisons_anterieures(std::span<const SaisonEpisode> paires, const ComptesSaisons& comptes);
std::vector<NumeroAbsolu> numeros_absolus(std::span<const SaisonEpisode> paires, const ComptesSaisons& comptes);

} // namespace zizuze::mediatheque
