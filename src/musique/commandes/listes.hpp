// Playlist import and export commands of the music window (native open and save panels).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique {

void musique_importer_liste(cadre::Appel& appel);
void musique_exporter_liste(cadre::Appel& appel);

} // namespace zizuze::musique
