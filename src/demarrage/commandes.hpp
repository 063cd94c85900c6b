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

// Recreates the status-bar icon and the main window (visible) on a thread of its own, on
// the site's base address joined with the target path when one is given; an existing main
// window goes to the target. Nothing happens once the documents are closing.
void recreer_principale(const cadre::Application& appli, std::optional<std::string> cible = std::nullopt);

} // namespace zizuze::demarrage
