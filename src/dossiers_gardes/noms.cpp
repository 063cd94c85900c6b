#include "dossiers_gardes/noms.hpp"

#include <vector>

#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::dossiers_gardes {

namespace {

// The code points of a valid UTF-8 text, each with its bytes.
struct Caractere {
    char32_t cp;
    std::string_view octets;
};

std::vector<Caractere> caracteres(std::string_view t)
{
    std::vector<Caractere> c;
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        n = std::min(n, t.size() - i);
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        c.push_back({cp, t.substr(i, n)});
        i += n;
    }
    return c;
}

bool retire(char32_t cp)
{
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == U'"' || cp == U'*' || cp == U'/' || cp == U':' ||
           cp == U'<' || cp == U'>' || cp == U'?' || cp == U'\\' || cp == U'|' || cp == 0x061C || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Text after the last dot, the name not beginning with it; none otherwise.
std::optional<std::string> extension(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0)
        return std::nullopt;
    return std::string(nom.substr(point + 1));
}

bool nom_reserve(std::string_view nom)
{
    std::string avant(nom.substr(0, nom.find('.')));
    while (!avant.empty() && avant.back() == ' ')
        avant.pop_back();
    const std::string bas = coquille::minuscules_unicode(avant);
    for (std::string_view r : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"})
        if (bas == r)
            return true;
    if (bas.starts_with("com") || bas.starts_with("lpt")) {
        const std::string_view reste = std::string_view(bas).substr(3);
        if (reste.size() == 1 && reste[0] >= '0' && reste[0] <= '9')
            return true;
        if (reste == "\u00b9" || reste == "\u00b2" || reste == "\u00b3")
            return true;
    }
    return false;
}

} // namespace

std::string nom_de_fichier_sur(std::string_view brut)
{
    const std::string propre = coquille::texte_depuis_octets(brut);
    std::string_view segment = propre;
    if (const auto barre = segment.find_last_of("/\\"); barre != std::string_view::npos)
        segment = segment.substr(barre + 1);

    std::string nom;
    for (const auto& c : caracteres(segment))
        if (!retire(c.cp))
            nom.append(c.octets);

    std::string t(coquille::rogner(nom));
    const auto debut = t.find_first_not_of('.');
    t = debut == std::string::npos ? std::string() : t.substr(debut);
    while (!t.empty() && (t.back() == '.' || t.back() == ' '))
        t.pop_back();

    if (caracteres(t).size() > 180) {
        std::string coupe(coquille::premiers_caracteres(t, 160));
        const auto ext = extension(t);
        if (ext && caracteres(*ext).size() <= 12) {
            while (!coupe.empty() && coupe.back() == '.')
                coupe.pop_back();
            coupe += "." + *ext;
        }
        t = coupe;
    }

    if (nom_reserve(t))
        t = "_" + t;
    if (t.empty())
        return "fichier";
    if (entree_masquee(t)) {
        const auto ext = extension(t);
        if (!ext || plateforme::minuscules_ascii(*ext) == "lnk" || plateforme::minuscules_ascii(*ext) == "url")
            return "fichier";
        return "fichier." + *ext;
    }
    return t;
}

} // namespace zizuze::dossiers_gardes
