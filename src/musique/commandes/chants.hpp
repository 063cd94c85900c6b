// Lists and removal of recorded takes and karaokes, and the karaoke lyrics; the lyrics of
// library tracks (read from three sources, stored by the page).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique {

void musique_chants(cadre::Appel& appel);
void musique_karaokes(cadre::Appel& appel);
void musique_karaoke_paroles(cadre::Appel& appel);
void musique_chant_supprimer(cadre::Appel& appel);
void musique_karaoke_supprimer(cadre::Appel& appel);

void musique_paroles(cadre::Appel& appel);
void musique_paroles_enregistrer(cadre::Appel& appel);

} // namespace zizuze::musique
