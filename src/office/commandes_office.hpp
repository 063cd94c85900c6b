// The office window's file commands (the offline editor calls the same ones): the document
// handed to the page, written back, saved under a new name, and a new document from the
// main window saved and opened.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::office {

void office_prendre_fichier_pc(cadre::Appel& appel);
void office_enregistrer_fichier_pc(cadre::Appel& appel);
void office_enregistrer_sous_pc(cadre::Appel& appel);
void office_nouveau_fichier_pc(cadre::Appel& appel);

} // namespace zizuze::office
