#include "mediatheque/enregistrements/json/ecrire.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zizuze::mediatheque::json {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t longueur_utf8(std::string_view s, std::size_t i)
{
    auto octet = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = octet(i);
    const std::size_t reste = s.size() - i;
    auto suite = [&](std::size_t k) { return k < reste && (octet(i + k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return suite(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!suite(1) || !suite(2))
            return 0;
        const unsigned char c1 = octet(i + 1);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) // overlong, surrogates
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!suite(1) || !suite(2) || !suite(3))
            return 0;
        const unsigned char c1 = octet(i + 1);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void texte(std::string& sortie, std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    sortie += '"';
    std::size_t debut = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t l = longueur_utf8(s, i);
            if (l != 0) {
                i += l;
                continue;
            }
            sortie.append(s.data() + debut, i - debut);
            sortie += "\xEF\xBF\xBD";
            debut = ++i;
            continue;
        }
        sortie.append(s.data() + debut, i - debut);
        switch (c) {
        case '"': sortie += "\\\""; break;
        case '\\': sortie += "\\\\"; break;
        case '\b': sortie += "\\b"; break;
        case '\t': sortie += "\\t"; break;
        case '\n': sortie += "\\n"; break;
        case '\f': sortie += "\\f"; break;
        case '\r': sortie += "\\r"; break;
        default: {
            const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            sortie.append(e, 6);
        }
        }
        debut = ++i;
    }
    sortie.append(s.data() + debut, n - debut);
    sortie += '"';
}

void entier(std::string& sortie, std::uint64_t valeur)
{
    char tampon[24];
    auto r = std::to_chars(tampon, tampon + sizeof tampon, valeur);
    sortie.append(tampon, r.ptr);
}

void reel(std::string& sortie, double valeur)
{
    if (!std::isfinite(valeur)) {
        sortie += "null";
        return;
    }
    // Shortest round-trip digits in scientific form, then laid out by the rule above.
    char tampon[40];
    auto r = std::to_chars(tampon, tampon + sizeof tampon, valeur, std::chars_format::scientific);
    std::string_view sci(tampon, r.ptr - tampon);
    const std::size_t e_pos = sci.find('e');
    std::string_view mantisse = sci.substr(0, e_pos);
    int exposant = 0;
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exposant);
    bool negatif = false;
    if (!mantisse.empty() && mantisse.front() == '-') {
        negatif = true;
        mantisse.remove_prefix(1);
    }
    char chiffres[24];
    std::size_t nb = 0;
    for (char c : mantisse)
        if (c != '.')
            chiffres[nb++] = c;
    if (negatif)
        sortie += '-';
    if (exposant >= -4 && exposant < 16) {
        if (exposant < 0) {
            sortie += "0.";
            sortie.append(static_cast<std::size_t>(-exposant - 1), '0');
            sortie.append(chiffres, nb);
        } else {
            const std::size_t entiers = static_cast<std::size_t>(exposant) + 1;
            if (nb <= entiers) {
                sortie.append(chiffres, nb);
                sortie.append(entiers - nb, '0');
                sortie += ".0";
            } else {
                sortie.append(chiffres, entiers);
                sortie += '.';
                sortie.append(chiffres + entiers, nb - entiers);
            }
        }
        return;
    }
    sortie += chiffres[0];
    if (nb > 1) {
        sortie += '.';
        sortie.append(chiffres + 1, nb - 1);
    }
    sortie += 'e';
    sortie += exposant < 0 ? '-' : '+';
    const int a = exposant < 0 ? -exposant : exposant;
    if (a < 10)
        sortie += '0';
    entier(sortie, static_cast<std::uint64_t>(a));
}

} // namespace zizuze::mediatheque::json
