// The viewer window of a device the user controls from here: the site's control page in a
// window of its own, full screen, and a close that gives the page two seconds to wind down.
#pragma once

#include "cadre/aiguillage.hpp"

#include <string>
#include <string_view>

namespace zizuze::visionneuse {

inline constexpr std::string_view PREFIXE_VISIONNEUSE = "controle-";

// 8 to 64 bytes of hex digits (either case) and "-".
bool appareil_id_valide(std::string_view id);
// Control characters dropped, 60 characters kept, trimmed; "PC" when nothing remains.
std::string nettoyer_nom_appareil(std::string_view nom);
// Letters, digits, "-", "." and "_" kept; every other byte as "%XX" (upper case).
std::string encoder_composant_url(std::string_view texte);

void controle_ouvrir_fenetre(cadre::Appel& appel);
void controle_plein_ecran(cadre::Appel& appel);
void controle_fermer_fenetre(cadre::Appel& appel);

} // namespace zizuze::visionneuse
