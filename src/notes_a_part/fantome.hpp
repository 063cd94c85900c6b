// A note dragged out of the main page: the page reports where the drag is ("dehors",
// "dedans", "fin") with the note's colour. The last report is kept. From the first report
// until the ghost ends, the running flag stays raised and the side-note windows, still
// shown, let the pointer through (an empty input shape), until the page says "fin", reloads
// or goes away, or has said nothing for 30 s.
#pragma once

#include <atomic>
#include <optional>

#include "cadre/aiguillage.hpp"
#include "notes_a_part/etat.hpp"

namespace zizuze::notes_a_part {

struct Fantome {
    bool est_dehors = false;
    std::optional<Couleur> teinte;
};

plateforme::Verrou<Fantome>& fantome();
std::atomic<bool>& fantome_actif();

// Ends the ghost: the drag is over (the tint stays); the side notes take the pointer again.
void fantome_terminer();

// The page that reported the drag reloads or goes away: it will never say "fin", so the
// ghost ends now. (Without news for 30 s it ends by itself as well.)
void fantome_page_partie();

// IPC command note_a_part_fantome { etat, couleur? }.
void note_a_part_fantome(cadre::Appel& appel);

} // namespace zizuze::notes_a_part
