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

} // namespace

std::string nom_filtre(std::string_view propose)
{
    std::string garde;
    std::size_t n = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(propose.data());
    const auto longueur = static_cast<std::int32_t>(std::min<std::size_t>(propose.size(), INT32_MAX));
    for (std::int32_t i = 0; i < longueur && n < 150;) {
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
    std::string_view t = coquille::rogner(garde);
    while (t.starts_with('.'))
        t.remove_prefix(1);
    t = coquille::rogner(t);
    while (t.ends_with('.'))
        t.remove_suffix(1);
    return std::string(coquille::rogner(t));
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
    r += "." + std::string(extension);
    return r;
}

} // namespace zizuze::fichiers
