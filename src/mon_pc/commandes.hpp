// The monpc_ IPC commands: settings of the phone's access (main window only), the phone's
// requests relayed by the site page, and the reads of shared files.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::mon_pc {

void monpc_activer(cadre::Appel& appel);
void monpc_ajouter_dossier(cadre::Appel& appel);
void monpc_couper_tout(cadre::Appel& appel);
void monpc_demande(cadre::Appel& appel);
void monpc_droit(cadre::Appel& appel);
void monpc_ecrire(cadre::Appel& appel);
void monpc_journal(cadre::Appel& appel);
void monpc_lire(cadre::Appel& appel);
void monpc_notifier(cadre::Appel& appel);
void monpc_oublier_telephone(cadre::Appel& appel);
void monpc_pem(cadre::Appel& appel);
void monpc_reglages(cadre::Appel& appel);
void monpc_retirer_dossier(cadre::Appel& appel);
void monpc_veille(cadre::Appel& appel);

} // namespace zizuze::mon_pc
