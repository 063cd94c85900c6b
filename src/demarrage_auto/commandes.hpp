// IPC commands of start at login, reserved to the main window.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::demarrage_auto {

void demarrage_auto_regler(cadre::Appel& appel);
void demarrage_auto_etat(cadre::Appel& appel);

} // namespace zizuze::demarrage_auto
