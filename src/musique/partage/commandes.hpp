// The main window's music share commands: the share view, add or replace, withdraw, keep
// only some, and the download right of one share.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique::partage {

void musique_partages_etat(cadre::Appel& appel);
void musique_partages_ecrire(cadre::Appel& appel);
void musique_partages_retirer(cadre::Appel& appel);
void musique_partages_garder(cadre::Appel& appel);
void musique_partages_telechargement(cadre::Appel& appel);

} // namespace zizuze::musique::partage
