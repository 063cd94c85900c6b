// Drafts of the unsaved text of a PC file, kept by its text window's page: read back with
// their time, written through the safe write, erased. A draft belongs to the file (its
// canonical path), not to the window; the store is documents/brouillons.hpp.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::texte {

void texte_brouillon_lire(cadre::Appel& appel);    // asynchronous
void texte_brouillon_ecrire(cadre::Appel& appel);  // asynchronous; body: the draft
void texte_brouillon_effacer(cadre::Appel& appel); // synchronous

} // namespace zizuze::texte
