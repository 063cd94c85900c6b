// The drawing overlay: none open at start.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <memory>

#include "plateforme/verrou.hpp"

namespace zizuze::vitre {

struct OverlayOuvert; // the open overlay and its windows

struct EtatVitre {
    plateforme::Verrou<std::shared_ptr<OverlayOuvert>> ouvert; // none: no overlay open
};

} // namespace zizuze::vitre
