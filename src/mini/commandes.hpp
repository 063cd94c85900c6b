// The commands of the mini windows' pages, each reserved to a mini window, and the check of
// a site path that may be sent to the main window.
#pragma once

#include <string_view>

#include "cadre/aiguillage.hpp"

namespace zizuze::mini {

// 1 to 300 bytes, "/" but not "//" first, no blank, backslash, control or escaped separator,
// and it stays on the site when resolved.
bool mini_chemin_en_url(std::string_view chemin);

void mini_retenir_liste(cadre::Appel& appel);
void mini_ouvrir_principale(cadre::Appel& appel);
void mini_fermer(cadre::Appel& appel);
void mini_premier_plan(cadre::Appel& appel);
void mini_etat(cadre::Appel& appel);

} // namespace zizuze::mini
