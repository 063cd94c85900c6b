// IPC commands of the native screen capture and of the system-sound capture.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::capture_native {

void capture_native_arreter(cadre::Appel& appel);
void capture_native_demarrer(cadre::Appel& appel);
void capture_native_etat(cadre::Appel& appel);
void capture_native_lire(cadre::Appel& appel);
void capture_native_regler(cadre::Appel& appel);
void capture_native_repli(cadre::Appel& appel);
void capture_native_sonder(cadre::Appel& appel);

void son_mac_arreter(cadre::Appel& appel);
void son_mac_demarrer(cadre::Appel& appel);
void son_mac_lire(cadre::Appel& appel);

} // namespace zizuze::capture_native
