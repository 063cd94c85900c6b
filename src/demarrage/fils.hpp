// Two small threads: the release thread that destroys handed-over values away from the
// caller's thread, and the thread that closes one window as the user's close would.
#pragma once

#include <any>

#include "cadre/fenetre.hpp"

namespace zizuze::demarrage {

// Hands a value over to the release thread (created with its channel on first use); the
// value is destroyed there, in the order of hand-over.
void remettre_pour_liberation(std::any valeur);

// Asks the framework to close the window from a thread of its own; errors are ignored.
void fil_fermer_fenetre(cadre::Fenetre fenetre);

} // namespace zizuze::demarrage
