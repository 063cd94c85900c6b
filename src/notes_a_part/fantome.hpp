// A note dragged out of the main page: the page reports where the drag is ("dehors",
// "dedans", "fin") with the note's colour. The last report is kept; no ghost window is
// drawn, so the running flag never stays raised.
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

// Ends the ghost: the drag is over (the tint stays).
void fantome_terminer();

// IPC command note_a_part_fantome { etat, couleur? }.
void note_a_part_fantome(cadre::Appel& appel);

} // namespace zizuze::notes_a_part
