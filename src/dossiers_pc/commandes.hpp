// The mfpc_ IPC commands: the main page's PC folders (settings, adding, browsing, reading,
// opening) and the copies of their files noted in the user's cloud. Main window only.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::dossiers_pc {

void mfpc_ajouter(cadre::Appel& appel);
void mfpc_enregistrer_reglages(cadre::Appel& appel);
void mfpc_etat(cadre::Appel& appel);
void mfpc_lire(cadre::Appel& appel);
void mfpc_lister(cadre::Appel& appel);
void mfpc_noter_copie(cadre::Appel& appel);
void mfpc_oublier_copie(cadre::Appel& appel);
void mfpc_ouvrir(cadre::Appel& appel);
void mfpc_reglages(cadre::Appel& appel);
void mfpc_tout(cadre::Appel& appel);

} // namespace zizuze::dossiers_pc
