// The asynchronous commands of text windows: open another text, start a new one, read the
// window's file, save over it, save it elsewhere, and save in a format the page produces.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::texte {

void texte_ouvrir(cadre::Appel& appel);                 // { libelle }
void texte_nouveau(cadre::Appel& appel);                // { ext, nom }
void texte_prendre_fichier_pc(cadre::Appel& appel);
void texte_enregistrer_fichier_pc(cadre::Appel& appel); // body: the text
void texte_enregistrer_sous(cadre::Appel& appel);       // body: the text; header x-brenza-nom
void texte_sous_choisir(cadre::Appel& appel);           // { nom, formats }
void texte_sous_ecrire(cadre::Appel& appel);            // body; headers x-zizuze-format, x-zizuze-remplacer

} // namespace zizuze::texte
