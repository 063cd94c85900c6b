// The calendar commands of the site's agenda page (main window only).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::agenda {

void agenda_annuler(cadre::Appel& appel);
void agenda_connecter(cadre::Appel& appel);
void agenda_deconnecter(cadre::Appel& appel);
void agenda_etat(cadre::Appel& appel);
void agenda_ics_ajouter(cadre::Appel& appel);
void agenda_ics_lire(cadre::Appel& appel);
void agenda_lire(cadre::Appel& appel);

} // namespace zizuze::agenda
