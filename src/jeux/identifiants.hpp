// What a game page may ask for: game identifiers, request texts, and window titles cleaned
// of the product suffix a page may already have put there.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::jeux {

inline constexpr std::string_view PREFIXE_JEU = "jeu-";

// 1 to 32 bytes of "a"-"z", "0"-"9" and "-", not beginning with "-".
bool jeu_id_valide(std::string_view jeu);
// At most 800 bytes of ASCII letters, digits and "-_.=&%~+".
bool requete_jeu_valide(std::string_view requete);
// Control characters dropped, 80 characters kept, the " — ZIZUZE" / " - ZIZUZE" suffix cut;
// the product word alone gives the empty text.
std::string nettoyer_titre_page(std::string_view titre);

} // namespace zizuze::jeux
