#include "fichiers/noms.hpp"

#include <algorithm>
#include <array>

#include <unicode/utf8.h>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 51> EXTENSIONS_AUTORISEES{
    "jpg", "jpeg", "png", "gif",  "webp", "heic",  "heif",    "avif", "bmp",  "tif", "tiff", "mp4", "mov",
    "m4v", "webm", "mkv", "3gp",  "avi",  "m4a",   "mp3",     "aac",  "ogg",  "oga", "opus", "wav", "flac",
    "amr", "pdf",  "txt", "md",   "rtf",  "csv",   "json",    "xml",  "doc",  "docx", "odt", "xls", "xlsx",
    "ods", "ppt",  "pptx", "odp", "pages", "numbers", "key", "epub", "vcf", "ics", "gpx", "zip"};

constexpr std::u32string_view INTERDITS = U"\"*/:<>?\\|";

constexpr std::size_t EXTENSION_MAX = 16;

bool suite_utf8(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters of a valid UTF-8 text.
std::size_t caracteres(std::string_view t)
{
    return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char c) { return !suite_utf8(c); }));
}

// The first `maximum` units of a text (characters or bytes), never splitting a character.
std::string_view debut(std::string_view t, std::size_t maximum, bool en_octets)
{
    std::size_t fin = 0;
    std::size_t n = 0;
    while (fin < t.size()) {
        std::size_t suivant = fin + 1;
        while (suivant < t.size() && suite_utf8(t[suivant]))
            ++suivant;
        n += en_octets ? suivant - fin : 1;
        if (n > maximum)
            break;
        fin = suivant;
    }
    return t.substr(0, fin);
}

std::string raccourcir(std::string_view nom, std::size_t maximum, bool en_octets)
{
    auto mesure = [en_octets](std::string_view t) { return en_octets ? t.size() : caracteres(t); };
    if (mesure(nom) <= maximum)
        return std::string(nom);
    const auto point = nom.rfind('.');
    if (point != std::string_view::npos && point > 0) {
        std::string_view extension = nom.substr(point);
        if (caracteres(extension) <= EXTENSION_MAX + 1 && mesure(extension) < maximum)
            return std::string(debut(nom.substr(0, point), maximum - mesure(extension), en_octets)) +
                   std::string(extension);
    }
    return std::string(debut(nom, maximum, en_octets));
}

} // namespace

std::string raccourcir_nom(std::string_view nom, std::size_t maximum)
{
    return raccourcir(nom, maximum, false);
}

std::string raccourcir_nom_octets(std::string_view nom, std::size_t maximum)
{
    return raccourcir(nom, maximum, true);
}

namespace {

std::string filtrer(std::string_view propose, bool points_finaux)
{
    std::string garde;
    std::size_t n = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(propose.data());
    const auto longueur = static_cast<std::int32_t>(std::min<std::size_t>(propose.size(), INT32_MAX));
    for (std::int32_t i = 0; i < longueur;) {
        UChar32 c;
        U8_NEXT(s, i, longueur, c);
        if (c < 0)
            c = 0xFFFD;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            continue;
        if (INTERDITS.find(static_cast<char32_t>(c)) != std::u32string_view::npos)
            continue;
        coquille::ajouter_utf8(garde, static_cast<char32_t>(c));
        ++n;
    }
    if (n > 150)
        garde = raccourcir_nom(garde, 150);
    std::string_view t = coquille::rogner(garde);
    while (t.starts_with('.'))
        t.remove_prefix(1);
    t = coquille::rogner(t);
    if (!points_finaux)
        return std::string(t);
    while (t.ends_with('.'))
        t.remove_suffix(1);
    return std::string(coquille::rogner(t));
}

} // namespace

std::string nom_filtre(std::string_view propose)
{
    return filtrer(propose, true);
}

std::string nom_filtre_pdf(std::string_view propose)
{
    return filtrer(propose, false);
}

std::expected<std::pair<std::string, std::string>, std::string> fichiers_nom_autorise(std::string_view propose)
{
    const std::string propre = nom_filtre(propose);
    const auto point = propre.rfind('.');
    const std::string extension =
        point == std::string::npos ? std::string() : plateforme::minuscules_ascii(propre.substr(point + 1));
    if (std::find(EXTENSIONS_AUTORISEES.begin(), EXTENSIONS_AUTORISEES.end(), extension) ==
        EXTENSIONS_AUTORISEES.end())
        return std::unexpected("format non autorisé : " + extension);
    std::string base(coquille::rogner(std::string_view(propre).substr(0, point)));
    if (base.empty())
        base = "ZIZUZE";
    return std::pair{base + "." + extension, extension};
}

fs::path fichiers_comparer_noms(const fs::path& chemin, std::string_view extension)
{
    const std::string nom = chemin.filename().string();
    const auto point = nom.rfind('.');
    if (point != std::string::npos && point != 0) {
        std::string_view e = std::string_view(nom).substr(point + 1);
        if (coquille::utf8_valide(e) && plateforme::egal_sans_casse_ascii(e, extension))
            return chemin;
    }
    fs::path r = chemin;
    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
    // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
    r += "." + std::string(extension);
#pragma GCC diagnostic pop
    return r;
}

} // namespace zizuze::fichiers
