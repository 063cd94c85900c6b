// The pages' commands for spell-check files ("fichier") and synonym lists ("langue"); any
// window may call them. Asynchronous; bytes are answered raw.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::correcteur {

void correcteur_lire(cadre::Appel& appel);
void correcteur_telecharger(cadre::Appel& appel);
void correcteur_oublier(cadre::Appel& appel);
void synonymes_lire(cadre::Appel& appel);
void synonymes_telecharger(cadre::Appel& appel);

} // namespace zizuze::correcteur
