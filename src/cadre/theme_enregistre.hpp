// The appearance the application records for its windows (its own file): the application
// hands over its reader at start, and windows take the appearance through the framework.
#pragma once

#include <optional>

#include "cadre/fenetre.hpp"

namespace zizuze::cadre {

using LecteurTheme = std::optional<Theme> (*)();

// Required (cadre/interfaces.hpp).
void installer_theme_enregistre(LecteurTheme lecteur);

// None: nothing valid recorded, or no reader handed over.
std::optional<Theme> theme_enregistre();

// Gives a window the recorded appearance; nothing recorded changes nothing.
void appliquer_theme_enregistre(const Fenetre& fenetre);

} // namespace zizuze::cadre
