// The drawing overlay's state: the glass and banner windows' flags, the scripts waiting for
// the glass page, the signs of life the watchdog reads. Registered empty by the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::vitre {

using Instant = std::chrono::steady_clock::time_point;

struct DonneesVitre {
    std::vector<std::string> file; // scripts waiting for the glass page, at most FILE_MAX
    std::optional<std::string> script_bandeau;
    std::optional<Instant> dernier_signe;
    std::optional<Instant> dernier_trait;
    std::uint64_t generation = 0; // moves at every opening and closing; stops older watchdogs
    bool ouverte = false;
    bool page_prete = false;
    bool bandeau_charge = false;
    bool bandeau_visible = false;
    bool epingle = false;
};

struct EtatVitre {
    plateforme::Verrou<DonneesVitre> donnees;
};

} // namespace zizuze::vitre
