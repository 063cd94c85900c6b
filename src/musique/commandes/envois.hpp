// Recorded takes and karaoke stems received in chunks: one IPC call per chunk, the partial
// file on disk being the only state of an upload.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique {

void musique_chant_ajouter(cadre::Appel& appel);
void musique_karaoke_piste(cadre::Appel& appel);

} // namespace zizuze::musique
