// Video-call windows: the site's call page in a window of its own, full screen and closing.
#pragma once

#include "cadre/aiguillage.hpp"

#include <string_view>

namespace zizuze::visio {

inline constexpr std::string_view PREFIXE_VCONV = "vconv-";

// 6 to 40 bytes of ASCII letters, digits and "-".
bool appel_id_valide(std::string_view id);

void vconv_ouvrir_fenetre(cadre::Appel& appel);
void vconv_plein_ecran(cadre::Appel& appel);
void vconv_fermer(cadre::Appel& appel);

} // namespace zizuze::visio
