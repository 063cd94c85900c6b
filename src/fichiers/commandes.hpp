// Commands that hand local files to pages: picked PDFs and images (and, from the main
// window, office documents opened in their windows), and the clipboard's images.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::fichiers {

void documents_choisir_fichiers(cadre::Appel& appel);
void choisir_fichiers(cadre::Appel& appel);
void lire_presse_papiers_images(cadre::Appel& appel);

} // namespace zizuze::fichiers
