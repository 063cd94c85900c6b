// Screen-share grants: the tokens a capture start may name. This system's picker issues none,
// so the list stays empty; the capture looks tokens up, the end of remote control refreshes
// their signs of life and the main page removes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::partage {

using Monotone = std::chrono::steady_clock;

struct SourceAutorisee {
    std::uint32_t a = 0;
    std::uint64_t b = 0, c = 0;
};

struct AutorisationPartage {
    std::string jeton;
    std::uint32_t genre = 0; // 2: a grant without a usable source
    SourceAutorisee source;
    Monotone::time_point cree;
    Monotone::time_point signe_de_vie;
    bool active = false;
};

plateforme::Verrou<std::vector<AutorisationPartage>>& autorisations_partage();

// The first valid grant of this token (32 characters, at most 6 hours old, and active, or
// under remote control, or alive within 30 s); none when there is no such grant.
std::optional<AutorisationPartage> autorisation_valide(std::string_view jeton, bool zone_controlee,
                                                       Monotone::time_point maintenant = Monotone::now());

// Grants not active, used since `debut` and at most 6 hours old get `maintenant` as their
// last sign of life.
void rafraichir_autorisations(Monotone::time_point debut, Monotone::time_point maintenant = Monotone::now());

// Removes every grant holding exactly this token, the others keeping their order.
void retirer_autorisations(std::string_view jeton);

} // namespace zizuze::partage
