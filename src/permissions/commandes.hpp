// IPC commands of the OS permissions, reserved to the main window.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::permissions {

void permissions_mac_etat(cadre::Appel& appel);
void permissions_mac_demander(cadre::Appel& appel);
void permissions_mac_reglages(cadre::Appel& appel);
void permissions_windows_etat(cadre::Appel& appel);
void permissions_windows_reglages(cadre::Appel& appel);

} // namespace zizuze::permissions
