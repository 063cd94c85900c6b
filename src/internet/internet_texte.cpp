#include "internet/internet_texte.hpp"

#include "plateforme/ascii.hpp"

namespace zizuze::internet::texte_reseau {

namespace {

// Decodes one code point at `i`; answers its length, or 0 for an invalid sequence
// (then `invalide` is the length of its maximal invalid prefix).
std::size_t decoder(std::string_view s, std::size_t i, char32_t& cp, std::size_t& invalide)
{
    auto c0 = static_cast<unsigned char>(s[i]);
    invalide = 1;
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    std::size_t n;
    unsigned char bas = 0x80, haut = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) { n = 2; cp = c0 & 0x1F; }
    else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3; cp = c0 & 0x0F;
        if (c0 == 0xE0) bas = 0xA0;
        if (c0 == 0xED) haut = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4; cp = c0 & 0x07;
        if (c0 == 0xF0) bas = 0x90;
        if (c0 == 0xF4) haut = 0x8F;
    } else
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size())
            return 0;
        auto c = static_cast<unsigned char>(s[i + k]);
        unsigned char b = k == 1 ? bas : 0x80, h = k == 1 ? haut : 0xBF;
        if (c < b || c > h)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
        invalide = k + 1;
    }
    return n;
}

bool blanc(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

} // namespace

std::string utf8_avec_remplacement(std::string_view s)
{
    std::string sortie;
    sortie.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        std::size_t invalide;
        std::size_t n = decoder(s, i, cp, invalide);
        if (n) {
            sortie.append(s.substr(i, n));
            i += n;
        } else {
            sortie.append("\xEF\xBF\xBD");
            i += invalide;
        }
    }
    return sortie;
}

std::vector<std::string_view> mots(std::string_view t)
{
    std::vector<std::string_view> resultat;
    std::size_t i = 0, debut = std::string_view::npos;
    while (i < t.size()) {
        char32_t cp;
        std::size_t inv;
        std::size_t n = decoder(t, i, cp, inv);
        bool b = n && blanc(cp);
        std::size_t pas = n ? n : inv;
        if (b) {
            if (debut != std::string_view::npos)
                resultat.push_back(t.substr(debut, i - debut));
            debut = std::string_view::npos;
        } else if (debut == std::string_view::npos)
            debut = i;
        i += pas;
    }
    if (debut != std::string_view::npos)
        resultat.push_back(t.substr(debut));
    return resultat;
}

std::expected<std::uint64_t, std::string> lire_hexadecimal(std::string_view t)
{
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return std::unexpected("nombre vide");
    std::uint64_t v = 0;
    for (char c : t) {
        const int chiffre = plateforme::valeur_hexa(c);
        if (chiffre < 0)
            return std::unexpected("chiffre invalide");
        if (v > (UINT64_MAX >> 4))
            return std::unexpected("nombre trop grand");
        v = (v << 4) | static_cast<unsigned>(chiffre);
    }
    return v;
}

} // namespace zizuze::internet::texte_reseau
