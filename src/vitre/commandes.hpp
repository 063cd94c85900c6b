// Page commands of the drawing overlay: the main page opens, feeds and closes it; the banner
// page has its two buttons.
#pragma once

#include "cadre/aiguillage.hpp"

namespace zizuze::vitre {

void vitre_ouvrir(cadre::Appel& appel);
void vitre_dessiner(cadre::Appel& appel);
void vitre_vivant(cadre::Appel& appel);
void vitre_fermer(cadre::Appel& appel);
void vitre_bandeau_action(cadre::Appel& appel);

} // namespace zizuze::vitre
