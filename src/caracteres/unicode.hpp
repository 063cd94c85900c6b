// Small UTF-8 and Unicode helpers of the name rules (ICU for case mappings and properties),
// shared by the media names, the media tools' probe and the image and video names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::caracteres {

// Reads the code point at i and moves i past it; an invalid sequence gives U+FFFD and one byte.
char32_t lire(std::string_view texte, std::size_t& i);
void ecrire(std::string& sortie, char32_t c);

bool est_ascii(std::string_view texte);
// Full Unicode case mappings (root locale): "ß" becomes "SS", "İ" two characters.
std::string minuscules(std::string_view texte);
std::string majuscules(std::string_view texte);

// Unicode properties White_Space, Alphabetic, Uppercase; numeric = general categories Nd, Nl, No.
bool est_blanc(char32_t c);
bool est_alphabetique(char32_t c);
bool est_numerique(char32_t c);
bool est_majuscule(char32_t c);

// Pieces between runs of white space, empty ones skipped.
std::vector<std::string_view> mots(std::string_view texte);
// Words joined by single spaces.
std::string reduire_blancs(std::string_view texte);
std::size_t nb_caracteres(std::string_view texte);
// Byte offset of the n-th character (the length when the text is shorter).
std::size_t octet_du_caractere(std::string_view texte, std::size_t n);

} // namespace zizuze::caracteres
