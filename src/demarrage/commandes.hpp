// The shell's remaining commands: the update switch and download of the main window, and
// the messaging window reopened from a side document window.
#pragma once

#include <optional>
#include <string>

#include "cadre/ipc.hpp"

namespace zizuze::demarrage {

void maj_telecharger(cadre::Appel& appel);
void maj_regler_auto(cadre::Appel& appel);
void messagerie_rouvrir(cadre::Appel& appel);

} // namespace zizuze::demarrage
