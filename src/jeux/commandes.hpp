// The commands of the game windows and of the main page about them.
#pragma once

#include "cadre/aiguillage.hpp"

namespace zizuze::jeux {

void jeu_ouvrir_fenetre(cadre::Appel& appel);
void jeu_principale_devant(cadre::Appel& appel);
void jeu_plein_ecran(cadre::Appel& appel);
void jeu_reduire(cadre::Appel& appel);
void jeu_fermer_fenetre(cadre::Appel& appel);
void jeu_fermeture_recue(cadre::Appel& appel);

} // namespace zizuze::jeux
