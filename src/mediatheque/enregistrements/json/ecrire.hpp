// One-pass writer of the library files' compact JSON: the byte form is fixed (stored
// files are compared byte for byte), so no JSON tree is built and nothing is sorted here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zizuze::mediatheque::json {

// A JSON string: '"' and '\' escaped, U+0000..U+001F as \b \t \n \f \r or \u00xx
// (lower-case hex), every other character as its UTF-8 bytes. Bytes that are not
// valid UTF-8 become U+FFFD, so that a stray file name never makes the file unreadable.
void texte(std::string& sortie, std::string_view valeur);

void entier(std::string& sortie, std::uint64_t valeur);

// Shortest text that reads back to the same double; plain notation keeps a fractional
// part ("2.0"), exponent notation outside 1e-4 <= |x| < 1e16 ("1e+16", "1.5e-07");
// a value that is not finite is written null.
void reel(std::string& sortie, double valeur);

inline void booleen(std::string& sortie, bool valeur) { sortie += valeur ? "true" : "false"; }
inline void nul(std::string& sortie) { sortie += "null"; }

inline void texte_ou_nul(std::string& sortie, const std::optional<std::string>& valeur)
{
    if (valeur)
        texte(sortie, *valeur);
    else
        nul(sortie);
}

template <class N>
void entier_ou_nul(std::string& sortie, const std::optional<N>& valeur)
{
    if (valeur)
        entier(sortie, *valeur);
    else
        nul(sortie);
}

inline void reel_ou_nul(std::string& sortie, const std::optional<double>& valeur)
{
    if (valeur)
        reel(sortie, *valeur);
    else
        nul(sortie);
}

// An array of texts, in the range's order.
template <class Textes>
void textes(std::string& sortie, const Textes& valeurs)
{
    sortie += '[';
    bool premier = true;
    for (const auto& v : valeurs) {
        if (!premier)
            sortie += ',';
        premier = false;
        texte(sortie, v);
    }
    sortie += ']';
}

// An object from a map in the map's order; whole-number keys are written as their
// decimal text. ecrire(sortie, valeur) writes each value.
template <class Table, class F>
void table(std::string& sortie, const Table& m, F&& ecrire)
{
    sortie += '{';
    bool premier = true;
    for (const auto& [cle, v] : m) {
        if (!premier)
            sortie += ',';
        premier = false;
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(cle)>>) {
            sortie += '"';
            entier(sortie, cle);
            sortie += '"';
        } else {
            texte(sortie, cle);
        }
        sortie += ':';
        ecrire(sortie, v);
    }
    sortie += '}';
}

} // namespace zizuze::mediatheque::json
