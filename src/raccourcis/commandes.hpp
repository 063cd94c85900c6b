// The page's desktop-shortcut commands: offered on Windows only.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::raccourcis {

inline constexpr const char* ERREUR_WINDOWS_SEULEMENT = "raccourcis disponibles sous Windows seulement";

void raccourci_possible(cadre::Appel& appel);
void raccourci_creer(cadre::Appel& appel);

} // namespace zizuze::raccourcis
