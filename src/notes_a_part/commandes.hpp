// The side notes' commands: opening a note (main page, "mini-notes"), the note windows' own
// commands, and the closing of every side window when the user's session on the site ends.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cadre/aiguillage.hpp"

namespace zizuze::notes_a_part {

// The note shown in the calling window, or "réservé aux notes à part".
std::expected<std::string, std::string> note_de_l_appelant(std::string_view label);

// Destroys the side notes, mini windows and the document, media, game, call and
// remote-control windows, and forgets the open notes and mini windows; answers how many
// windows went.
std::uint32_t fermer_fenetres_a_part(const cadre::Application& appli);

void note_a_part_ouvrir(cadre::Appel& appel);
void note_a_part_rouvrir(cadre::Appel& appel);
void note_a_part_fermer(cadre::Appel& appel);
void note_a_part_premier_plan(cadre::Appel& appel);
void note_a_part_etat(cadre::Appel& appel);
void fenetres_a_part_fermer(cadre::Appel& appel);

} // namespace zizuze::notes_a_part
