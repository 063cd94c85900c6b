#include "archives_coeur/risques.hpp"
#include "archives_coeur/base/texte.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace zizuze::archives {
namespace {

constexpr std::array<std::string_view, 32> noms_reserves = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "COM\u00B9", "COM\u00B2", "COM\u00B3",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "LPT\u00B9", "LPT\u00B2", "LPT\u00B3"};

constexpr std::array<std::string_view, 86> extensions_executables = {
    "exe", "com", "scr", "pif", "msi", "msp", "mst", "msix", "msixbundle", "appx", "appxbundle",
    "appref-ms", "application", "cpl", "dll", "ocx", "sys", "drv", "gadget", "jar", "bat", "cmd",
    "ps1", "psm1", "psd1", "ps1xml", "psc1", "vbs", "vbe", "js", "jse", "wsf", "wsh", "wsc", "hta",
    "lnk", "url", "scf", "inf", "reg", "chm", "settingcontent-ms", "library-ms", "search-ms", "iqy",
    "slk", "xll", "xla", "xlam", "ppam", "msc", "diagcab", "appinstaller", "vsto", "website", "xbap",
    "iso", "img", "vhd", "vhdx", "app", "command", "tool", "pkg", "mpkg", "dmg", "workflow", "scpt",
    "scptd", "terminal", "webloc", "inetloc", "sh", "bash", "zsh", "csh", "ksh", "run", "elf",
    "appimage", "deb", "rpm", "desktop", "apk", "apks", "xapk"};

constexpr std::array<std::string_view, 22> extensions_leurres = {
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "jpg", "jpeg", "png", "gif",
    "txt", "mp3", "mp4", "avi", "zip", "rar", "odt", "rtf", "csv", "heic", "mov"};

template <std::size_t N>
bool parmi(const std::array<std::string_view, N>& t, std::string_view x) {
    return std::find(t.begin(), t.end(), x) != t.end();
}

std::string_view sans_points_espaces_finaux(std::string_view s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

// Unicode white space trimmed at both ends.
std::string_view sans_blancs(std::string_view s) {
    auto blanc_debut = [&](std::size_t& longueur) {
        std::int32_t i = 0;
        UChar32 c;
        U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
        longueur = static_cast<std::size_t>(i);
        return c >= 0 && u_isUWhiteSpace(c);
    };
    std::size_t l;
    while (!s.empty() && blanc_debut(l)) s.remove_prefix(l);
    while (!s.empty()) {
        std::int32_t i = static_cast<std::int32_t>(s.size());
        UChar32 c;
        U8_PREV(s.data(), 0, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        s.remove_suffix(s.size() - static_cast<std::size_t>(i));
    }
    return s;
}

bool tout_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case mappings of the root locale; ASCII text (nearly every name) maps the same way without
// going through UTF-16.
std::string majuscules(std::string_view s) {
    if (tout_ascii(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return r;
    }
    std::string r;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(r);
    return r;
}

} // namespace

std::string cle_sans_casse(std::string_view s) {
    // Bytes that are not UTF-8 are compared as they are: no two such names merge.
    if (tout_ascii(s) || !utf8_valide(s)) return minuscules_ascii(s);
    std::string r;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(r);
    return r;
}

namespace {

// Compared in place: this runs for every component of every entry, twice.
bool egal_sans_casse_ascii(std::string_view a, std::string_view b) {
    auto bas = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bas(a[i]) != bas(b[i])) return false;
    return true;
}

// Controls, C1 controls and the characters Windows refuses become "_".
std::string remplacer_interdits(std::string_view s) {
    // Nearly every name is plain printable ASCII with none of them: taken as it is.
    if (std::none_of(s.begin(), s.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u >= 0x7F || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
                   c == '|';
        }))
        return std::string(s);
    std::string r;
    r.reserve(s.size());
    std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        std::int32_t debut = i;
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        bool interdit = (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '*' ||
                        c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
        if (interdit)
            r.push_back('_');
        else
            r.append(s.substr(static_cast<std::size_t>(debut), static_cast<std::size_t>(i - debut)));
    }
    return r;
}

bool porte_bidi(std::string_view s) {
    std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        switch (c) {
        case 0x202A: case 0x202B: case 0x202D: case 0x202E:
        case 0x2066: case 0x2067: case 0x2068: case 0x200F: case 0x061C: return true;
        default: break;
        }
    }
    return false;
}

} // namespace

bool nom_reserve(std::string_view composant) {
    std::string_view avant = composant.substr(0, composant.find('.'));
    while (!avant.empty() && avant.back() == ' ') avant.remove_suffix(1);
    if (avant.empty() || avant.size() > 64) return false;
    // Nearly every name: ASCII, and no reserved ASCII name is shorter than 3 or longer than 7.
    const bool ascii = tout_ascii(avant);
    if (ascii && (avant.size() < 3 || avant.size() > 7)) return false;
    for (auto r : noms_reserves)
        if (egal_sans_casse_ascii(avant, r)) return true;
    // An ASCII name was wholly compared above; another may reach a reserved name once
    // uppercased (the superscript digits).
    if (ascii) return false;
    static const auto reserves_haut = [] {
        std::array<std::string, noms_reserves.size()> r;
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = majuscules(noms_reserves[i]);
        return r;
    }();
    const std::string haut = majuscules(avant);
    for (const auto& r : reserves_haut)
        if (haut == r) return true;
    return false;
}

std::optional<std::string> extension_minuscule(std::string_view nom) {
    auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == nom.size()) return std::nullopt;
    return minuscules_ascii(sans_points_espaces_finaux(nom.substr(point + 1)));
}

std::expected<std::string, Piege> chemin_sur(std::string_view nom, bool lien) {
    if (lien) return std::unexpected(Piege::Lien);
    std::string texte(nom);
    std::replace(texte.begin(), texte.end(), '\\', '/');
    if (!texte.empty() && texte[0] == '/') return std::unexpected(Piege::Absolu);
    if (texte.size() >= 2 && texte[1] == ':' &&
        ((texte[0] >= 'a' && texte[0] <= 'z') || (texte[0] >= 'A' && texte[0] <= 'Z')))
        return std::unexpected(Piege::Absolu);
    std::string sortie;
    sortie.reserve(texte.size());
    std::size_t composants = 0;
    std::string_view reste = texte;
    for (;;) {
        auto barre = reste.find('/');
        std::string_view piece = reste.substr(0, barre);
        if (!piece.empty() && piece != ".") {
            if (piece == "..") return std::unexpected(Piege::Remontee);
            if (sans_points_espaces_finaux(piece).empty()) return std::unexpected(Piege::Remontee);
            if (nom_reserve(sans_blancs(piece))) return std::unexpected(Piege::NomReserve);
            std::string propre = remplacer_interdits(piece);
            std::string_view coupe = sans_points_espaces_finaux(propre);
            // Past 255 bytes no file system takes the component.
            if (coupe.empty() || coupe.size() > 255) return std::unexpected(Piege::NomInvalide);
            if (nom_reserve(coupe)) return std::unexpected(Piege::NomReserve);
            if (++composants > 200) return std::unexpected(Piege::NomInvalide);
            if (!sortie.empty()) sortie.push_back('/');
            sortie.append(coupe);
        }
        if (barre == std::string_view::npos) break;
        reste.remove_prefix(barre + 1);
    }
    if (composants == 0) return std::unexpected(Piege::NomInvalide);
    return sortie;
}

bool est_racine(std::string_view nom, bool dossier) {
    if (!dossier) return false;
    for (char c : nom)
        if (c != '.' && c != '/' && c != '\\') return false;
    // Only "." components: "..", "..." are names, not the root.
    return nom.find("..") == std::string_view::npos;
}

std::optional<Executable> marque_executable(std::string_view chemin, bool dossier) {
    std::string_view nom = chemin;
    while (!nom.empty() && nom.back() == '/') nom.remove_suffix(1);
    if (auto barre = nom.rfind('/'); barre != std::string_view::npos) nom.remove_prefix(barre + 1);
    if (porte_bidi(nom)) return Executable::Trompeur;
    auto ext = extension_minuscule(nom);
    if (!ext) return std::nullopt;
    if (dossier) return *ext == "app" ? std::optional(Executable::Oui) : std::nullopt;
    if (!parmi(extensions_executables, *ext)) return std::nullopt;
    std::string_view avant = nom.substr(0, nom.rfind('.'));
    auto leurre = extension_minuscule(avant);
    if (leurre && parmi(extensions_leurres, *leurre)) return Executable::Trompeur;
    return Executable::Oui;
}

void analyser_risques_sur_place(ListeArchive& liste) {
    std::unordered_set<std::string> vus;
    vus.reserve(liste.entrees.size());
    std::uint64_t p = 0;
    for (auto& e : liste.entrees) {
        e.index = p++;
        analyser_risques_entree(e);
        if (!e.dossier && !vus.insert(cle_sans_casse(e.chemin)).second) liste.doublons = true;
    }
}

void analyser_risques_entree(EntreeArchive& e) {
    std::replace(e.chemin.begin(), e.chemin.end(), '\\', '/');
    auto sur = chemin_sur(e.chemin, e.lien);
    e.piege = sur || est_racine(e.chemin, e.dossier) ? std::nullopt : std::optional(sur.error());
    e.executable = marque_executable(e.chemin, e.dossier);
}

ListeArchive analyser_risques(ListeArchive liste) {
    analyser_risques_sur_place(liste);
    return liste;
}

} // namespace zizuze::archives
