#include "ecrans/http/noms_depot.hpp"
#include "ecrans/http/medias.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/core.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "coquille/texte.hpp"
#include "ecrans/http/texte_unicode.hpp"

namespace zizuze::ecrans {

namespace {

// Decodes UTF-8 (assumed valid) into code points.
std::vector<char32_t> en_points(std::string_view s)
{
    std::vector<char32_t> points;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        points.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return points;
}

std::string en_utf8(const std::vector<char32_t>& points, std::size_t debut = 0, std::size_t fin = SIZE_MAX)
{
    std::string s;
    fin = std::min(fin, points.size());
    for (std::size_t i = debut; i < fin; ++i) {
        const auto c = points[i];
        coquille::ajouter_utf8(s, c);
    }
    return s;
}

bool espace_unicode(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void rogner_points(std::vector<char32_t>& p)
{
    while (!p.empty() && espace_unicode(p.back()))
        p.pop_back();
    std::size_t i = 0;
    while (i < p.size() && espace_unicode(p[i]))
        ++i;
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i));
}

bool invisible_ou_interdit(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    return c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

// Longest prefix of a UTF-8 text that fits `octets` bytes without cutting a character.
std::string_view couper_octets(std::string_view s, std::size_t octets)
{
    if (s.size() <= octets)
        return s;
    std::size_t n = octets;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

} // namespace

std::optional<std::string> ecrans_nom_depot(std::optional<std::string_view> nom)
{
    if (!nom)
        return std::nullopt;
    auto n = *nom;
    const auto barre = n.find_last_of("/\\");
    if (barre != std::string_view::npos)
        n.remove_prefix(barre + 1);
    const auto repare = utf8_repare(n);
    std::vector<char32_t> p;
    for (auto c : en_points(repare))
        if (!invisible_ou_interdit(c))
            p.push_back(c);
    rogner_points(p);
    while (!p.empty() && (p.back() == '.' || p.back() == ' '))
        p.pop_back();
    rogner_points(p);
    if (p.empty() || p.front() == '.')
        return std::nullopt;
    std::string resultat = en_utf8(p);

    // Names are cut in bytes, at a character boundary, so that the name with its extension
    // stays at most 240 bytes (file systems keep 255, the numbering needs a few more).
    constexpr std::size_t MAX_OCTETS = 240;
    if (resultat.size() > MAX_OCTETS) {
        const auto ext = extension_de(resultat);
        const bool avec_ext = !ext.empty() && resultat.rfind('.') != 0 && ext.size() + 1 < MAX_OCTETS / 2;
        const std::size_t place = avec_ext ? MAX_OCTETS - ext.size() - 1 : MAX_OCTETS;
        std::string tronc(couper_octets(resultat, place));
        while (!tronc.empty() && (tronc.back() == '.' || tronc.back() == ' '))
            tronc.pop_back();
        if (avec_ext) {
            tronc.push_back('.');
            tronc.append(ext);
        }
        resultat = std::move(tronc);
        if (resultat.empty() || resultat.front() == '.')
            return std::nullopt;
    }

    // Reserved device names of Windows, for files that travel on to such systems.
    auto avant = std::string_view(resultat).substr(0, resultat.find('.'));
    auto pa = en_points(std::string(avant));
    rogner_points(pa);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(en_utf8(pa));
    u.toUpper(icu::Locale::getRoot());
    std::string haut;
    u.toUTF8String(haut);
    bool reserve = haut == "CON" || haut == "PRN" || haut == "AUX" || haut == "NUL" || haut == "CONIN$" ||
                   haut == "CONOUT$";
    for (std::string_view pre : {"COM", "LPT"}) {
        if (haut.starts_with(pre)) {
            const auto suite = std::string_view(haut).substr(3);
            if ((suite.size() == 1 && suite[0] >= '0' && suite[0] <= '9') || suite == "\u00B9" || suite == "\u00B2" ||
                suite == "\u00B3")
                reserve = true;
        }
    }
    if (reserve)
        resultat.insert(resultat.begin(), '_');
    return resultat;
}

std::string nom_libre(std::string_view nom, const std::filesystem::path& dossier)
{
    struct stat st {};
    if (::lstat((dossier / std::string(nom)).c_str(), &st) != 0)
        return std::string(nom);
    const auto point = nom.rfind('.');
    const bool avec_ext = point != std::string_view::npos && point > 0;
    const auto tronc = avec_ext ? nom.substr(0, point) : nom;
    const auto ext = avec_ext ? nom.substr(point + 1) : std::string_view();
    for (std::uint64_t n = 2;; ++n) {
        auto candidat = avec_ext ? fmt::format("{} ({}).{}", tronc, n, ext) : fmt::format("{} ({})", tronc, n);
        if (::lstat((dossier / candidat).c_str(), &st) != 0)
            return candidat;
    }
}

} // namespace zizuze::ecrans
