// Page commands of screen sharing: what the main page may ask of the picker, the picker
// page's own two commands, and the end of a share grant.
#pragma once

#include "cadre/aiguillage.hpp"

namespace zizuze::partage {

void partage_capacites(cadre::Appel& appel);
void partage_choisir(cadre::Appel& appel);
void partage_sources(cadre::Appel& appel);
void partage_repondre(cadre::Appel& appel);
void partage_fermer(cadre::Appel& appel);
void partage_terminer(cadre::Appel& appel);

} // namespace zizuze::partage
