// The pilot's gestures on the X server: XTest injection, the keyboard layout table read with
// xkbcommon, and the questions the guard asks (pointer over our windows, our window in front).
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "controle/entree.hpp"

namespace zizuze::controle {

struct ToucheDisposition {
    std::uint16_t code = 0; // X keycode
    bool maj = false;
};
// Character → key of the current layout, unshifted before shifted, lowest key first.
using DispositionClavier = std::unordered_map<char32_t, ToucheDisposition>;

// Reads the server's current layout (its active group); none when the server gives nothing.
std::optional<DispositionClavier> lire_disposition_clavier();

// Posts an accepted gesture, positions resolved against the zone.
void injecter_entree(const EntreePilote& e, const Rect& zone, double echelle);

// A new session reads the layout again on its first character; the keys lent are given back.
void oublier_disposition();

// End of a session: buttons and modifiers still held are released.
void relacher_saisie();

bool pointeur_sur_zone_protegee();
bool pointeur_sur_fenetre_propre();
bool application_active();

// The current pointer location; none when it cannot be read.
std::optional<std::pair<double, double>> position_pointeur();

} // namespace zizuze::controle
