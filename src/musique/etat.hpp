// The music library: nothing loaded, nothing running at start.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::musique {

struct IndexMusique;      // the track index ("index.json")
struct TravauxMusique;    // separation and karaoke jobs
struct SurveillanceMusique; // the folder watch (bibliotheque/surveillance.hpp)

// (done, total) of the running refresh; none when no refresh runs.
using ProgresIndexation = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

struct Musique {
    plateforme::Verrou<std::shared_ptr<IndexMusique>> index; // none until loaded
    plateforme::Verrou<std::shared_ptr<TravauxMusique>> travaux;
    plateforme::Verrou<std::shared_ptr<SurveillanceMusique>> surveillance; // none while nothing is watched
    plateforme::Verrou<ProgresIndexation> indexation;
    plateforme::Verrou<std::vector<std::string>> a_jouer; // ids handed to the program, oldest first
};

} // namespace zizuze::musique
