// The library folder commands of the music window and of the settings page.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique {

void musique_actualiser(cadre::Appel& appel);
void musique_ajouter_dossier(cadre::Appel& appel);
void musique_retirer_dossier(cadre::Appel& appel);
void musique_bibliotheque(cadre::Appel& appel);
void musique_reglages_actualiser(cadre::Appel& appel);
void musique_reglages_ajouter_dossier(cadre::Appel& appel);
void musique_reglages_retirer_dossier(cadre::Appel& appel);
void musique_reglages_etat(cadre::Appel& appel);

} // namespace zizuze::musique
