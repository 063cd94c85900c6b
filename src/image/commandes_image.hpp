// The image window's file commands: the picture handed to the page, written back in place
// or as a copy beside it, a HEIC photo as JPEG bytes, and the neighbouring pictures.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::image {

void image_prendre_fichier_pc(cadre::Appel& appel);
void image_enregistrer_fichier_pc(cadre::Appel& appel);
void image_enregistrer_copie_pc(cadre::Appel& appel);
void image_heic_en_jpeg(cadre::Appel& appel);

} // namespace zizuze::image
