// Playback state and window commands of the music window and its mini player.
#pragma once

#include <string>
#include <string_view>

#include "cadre/ipc.hpp"

namespace zizuze::musique {

// "{} — ZIZUZE Musique" with the title cleaned (no control characters, 200 at most).
std::string titre_fenetre_musique(std::string_view titre);

void musique_etat(cadre::Appel& appel);
void musique_montrer(cadre::Appel& appel);
void musique_mini(cadre::Appel& appel);
void musique_ouvrir_fenetre(cadre::Appel& appel);
void musique_a_jouer(cadre::Appel& appel);
void musique_indexation(cadre::Appel& appel);

} // namespace zizuze::musique
