#include "archives_coeur/noms.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/base/texte.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unistd.h>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 21> extensions_archives = {
    "zip", "zipx", "7z", "rar", "tar", "gz", "tgz", "bz2", "tbz", "tbz2", "xz",
    "txz", "zst", "tzst", "iso", "cab", "lzh", "lha", "cpio", "ar", "001"};

bool chiffres_seuls(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Something has the name, a link included, even one that leads nowhere.
bool nom_existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The archive's file name, or "Archive" when it has none or it is not valid UTF-8.
std::string nom_archive(const fs::path& archive) {
    std::string nom = archive.filename().string();
    if (nom.empty() || !utf8_valide(nom)) return "Archive";
    return nom;
}

} // namespace

std::optional<std::string> suffixe_part(std::string_view texte) {
    auto p = texte.rfind(".part");
    if (p == std::string_view::npos) return std::nullopt;
    return std::string(texte.substr(p + 5));
}

std::string retirer_extensions_archive(std::string_view nom_) {
    std::string nom(nom_);
    for (int passe = 0; passe < 3; ++passe) {
        auto point = nom.rfind('.');
        if (point == std::string::npos || point == 0) break;
        std::string ext = minuscules_ascii(std::string_view(nom).substr(point + 1));
        bool retirer = (ext.size() >= 3 && chiffres_seuls(ext)) ||
                       std::find(extensions_archives.begin(), extensions_archives.end(), ext) != extensions_archives.end();
        if (!retirer) break;
        nom.resize(point);
        if (ext == "rar") {
            auto s = suffixe_part(minuscules_ascii(nom));
            if (s && chiffres_seuls(*s)) {
                auto p = nom.rfind('.');
                if (p != std::string::npos) nom.resize(p);
            }
        }
    }
    return nom;
}

fs::path chemin_libre(const fs::path& dossier, std::string_view nom, bool dossier_nom) {
    fs::path voulu = dossier / std::string(nom);
    if (!nom_existe(voulu)) return voulu;
    std::string tige(nom), ext;
    auto point = nom.rfind('.');
    if (!dossier_nom && point != std::string_view::npos && point != 0) {
        tige = std::string(nom.substr(0, point));
        ext = std::string(nom.substr(point));
    }
    for (int n = 2; n <= 9999; ++n) {
        fs::path c = dossier / (tige + " (" + std::to_string(n) + ")" + ext);
        if (!nom_existe(c)) return c;
    }
    const std::string pid = std::to_string(::getpid());
    fs::path c = dossier / (tige + " (" + pid + ")" + ext);
    for (int n = 2; n <= 9999 && nom_existe(c); ++n) c = dossier / (tige + " (" + pid + "-" + std::to_string(n) + ")" + ext);
    return c;
}

fs::path choisir_destination_ici(const ListeArchive& liste, const fs::path& parent, const Selection& selection) {
    // The names looked at are those extraction writes: only "/" and "." segments go, a dot
    // that begins a name (".config") stays.
    std::set<std::string, std::less<>> sommets;
    std::uint64_t fichiers = 0;
    bool imbrique = false;
    for (const auto& e : liste.entrees) {
        if (!est_selectionne(selection, e.index) || e.piege) continue;
        auto sur = chemin_sur(e.chemin, e.lien);
        if (!sur) continue;
        auto barre = sur->find('/');
        sommets.emplace(sur->substr(0, barre));
        if (!e.dossier) ++fichiers;
        if (barre != std::string::npos || e.dossier) imbrique = true;
    }
    if (sommets.size() == 1) {
        bool pris = nom_existe(parent / *sommets.begin());
        if ((imbrique && !pris) || (!imbrique && fichiers == 1)) return parent;
    }
    return chemin_libre(parent, retirer_extensions_archive(nom_archive(liste.chemin)), true);
}

fs::path dossier_destination_nomme(const fs::path& archive, const fs::path& choisi) {
    std::string nom = retirer_extensions_archive(nom_archive(archive));
    auto sur = chemin_sur(nom, false);
    if (!sur || !utf8_valide(*sur)) return choisi / "Archive";
    return choisi / *sur;
}

std::string dernier_composant(std::string_view nom) {
    while (!nom.empty() && nom.back() == '/') nom.remove_suffix(1);
    auto barre = nom.rfind('/');
    return std::string(barre == std::string_view::npos ? nom : nom.substr(barre + 1));
}

} // namespace zizuze::archives
