// ASCII-only text helpers (hex digits, white space, A-Z case, percent escapes, decimal
// numbers), the same whatever the locale: protocol names, headers, extensions and escapes
// are ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::plateforme {

// 0 to 15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other byte.
constexpr int valeur_hexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

// Space, tab, CR, LF, FF and VT.
constexpr bool est_blanc_ascii(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Without the ASCII white space at both ends (bytes of other characters stay).
constexpr std::string_view rogner_ascii(std::string_view s)
{
    while (!s.empty() && est_blanc_ascii(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && est_blanc_ascii(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only "A" to "Z" change; every other byte, UTF-8 ones included, stays.
constexpr char minuscule_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string minuscules_ascii(std::string_view texte)
{
    std::string r(texte);
    for (char& c : r)
        c = minuscule_ascii(c);
    return r;
}

constexpr bool egal_sans_casse_ascii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscule_ascii(a[i]) != minuscule_ascii(b[i]))
            return false;
    return true;
}

// Lenient: "%" and two hex digits become that byte; a "%" without them stays as it is.
// The result is bytes, not necessarily UTF-8.
inline std::string decoder_pourcent_octets(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const int h = texte[i] == '%' && i + 2 < texte.size() ? valeur_hexa(texte[i + 1]) : -1;
        const int l = h >= 0 ? valeur_hexa(texte[i + 2]) : -1;
        if (l >= 0) {
            r.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            r.push_back(texte[i]);
        }
    }
    return r;
}

// An optional leading "+", then one or more digits and nothing else; none past 2^64 - 1.
constexpr std::optional<std::uint64_t> lire_decimal(std::string_view texte)
{
    if (texte.starts_with('+'))
        texte.remove_prefix(1);
    if (texte.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : texte) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - chiffre) / 10)
            return std::nullopt;
        v = v * 10 + chiffre;
    }
    return v;
}

} // namespace zizuze::plateforme
