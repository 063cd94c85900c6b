// The music library: nothing loaded, nothing running at start.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <memory>

#include "plateforme/verrou.hpp"

namespace zizuze::musique {

struct IndexMusique;      // the track index ("index.json")
struct TravauxMusique;    // separation and karaoke jobs

struct Musique {
    plateforme::Verrou<std::shared_ptr<IndexMusique>> index; // none until loaded
    plateforme::Verrou<std::shared_ptr<TravauxMusique>> travaux;
};

} // namespace zizuze::musique
