// Opening and reading a file of a PC folder: found by the folder's id and a relative path,
// opened beneath the folder by the guard's rules, read whole under a cap.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dossiers_gardes/descripteur.hpp"
#include "dossiers_pc/etat.hpp"

namespace zizuze::dossiers_pc {

inline constexpr std::uint64_t PLAFOND_LIRE = 2147483648ull;
inline constexpr std::uint64_t PLAFOND_OUVRIR = 104857600ull;

struct FichierOuvert {
    dossiers_gardes::Fd fd;
    std::filesystem::path chemin; // the real path of the open file
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms
};

// The active folder with that id ("introuvable"), a rel with "/" only when subfolders are
// allowed ("interdit"), the guard's checks, a regular file only ("dossier").
std::expected<FichierOuvert, std::string> ouvrir_fichier_dossier(EtatDossiersPc& etat, std::string_view id,
                                                                 std::string_view rel);

// The whole file, refused with "taille" past the cap (declared or read); the file is closed.
std::expected<std::vector<std::uint8_t>, std::string> lire_fichier_plafonne(dossiers_gardes::Fd fd,
                                                                           std::uint64_t plafond);

// The first active folder with that id, copied; "introuvable" otherwise.
std::expected<DossierPc, std::string> trouver_dossier_actif(const std::vector<DossierPc>& dossiers, std::string_view id);

} // namespace zizuze::dossiers_pc
