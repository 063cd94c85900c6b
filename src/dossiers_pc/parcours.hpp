// The entries of a PC folder: one level of it for browsing, and the bounded walk that lists
// every file under it (and counts them for the settings view).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::dossiers_pc {

struct EntreeDossierPc {
    std::string rel; // components joined with "/"
    std::string nom; // invalid UTF-8 replaced
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms
    bool dossier = false;
};

struct ResultatParcours {
    std::vector<EntreeDossierPc> entrees;
    bool tronque = false;
};

// The walk stops at so many files, enters no folder this deep and starts none after so long.
struct Bornes {
    std::size_t fichiers = 5000;
    unsigned profondeur = 12;
    std::chrono::milliseconds duree{4000};
};

inline constexpr std::size_t ENTREES_PAR_NIVEAU = 3000;

// By folder id: the number of files found and whether the walk was cut.
using Comptes = std::map<std::string, std::pair<std::uint64_t, bool>>;

// The non-empty "/"-separated pieces of rel, in order.
std::filesystem::path rel_en_chemin(std::string_view rel);
// "parent/nom", or the name alone under the folder itself.
std::string rel_enfant(std::string_view parent, std::string_view nom);

// Every regular file under the folder (its subfolders only when recursif), depth first, in
// the order found. Fails only when the folder itself is refused (the guard's text).
std::expected<ResultatParcours, std::string> parcourir_dossier_pc(const std::filesystem::path& chemin, bool recursif,
                                                                  const std::vector<std::filesystem::path>& interdits,
                                                                  const Bornes& bornes = {});

// One level: files, and folders when sous_dossiers; at most 3000, folders first then by
// lower-cased name. A non-empty rel needs sous_dossiers ("interdit").
std::expected<ResultatParcours, std::string> lister_dossier_pc(const std::filesystem::path& chemin,
                                                               std::string_view rel, bool sous_dossiers,
                                                               const std::vector<std::filesystem::path>& interdits);

// The walk of every active folder (one deny list for all); a folder that cannot be walked
// has no count.
struct DossierACompter {
    std::string id;
    std::filesystem::path chemin;
};
Comptes compter_dossiers_pc(const std::vector<DossierACompter>& dossiers, bool sous_dossiers);

} // namespace zizuze::dossiers_pc
