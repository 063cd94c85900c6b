// The PC folders offered to the user's phone; loaded on first use.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <memory>

#include "plateforme/verrou.hpp"

namespace zizuze::dossiers_pc {

struct ReglagesDossiersPc; // "mes_fichiers_dossiers_pc.json"

struct EtatDossiersPc {
    plateforme::Verrou<std::shared_ptr<ReglagesDossiersPc>> reglages; // none: not loaded yet
};

} // namespace zizuze::dossiers_pc
