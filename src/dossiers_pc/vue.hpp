// What the page is shown: the settings view (with the folders' file counts when they were
// made), the listings with each file's copy status, and the copy key of a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dossiers_pc/etat.hpp"
#include "dossiers_pc/parcours.hpp"

namespace zizuze::dossiers_pc {

// SHA-256 of the id, one NUL and rel, as 64 lowercase hexadecimal digits.
std::string cle_copie(std::string_view id, std::string_view rel);

// {"sousDossiers", "dossiers": [...], "proposes": [...]}.
nlohmann::json vue_dossiers_pc(const DonneesDossiersPc& d, const Comptes& comptes);

// null, or {"cloud", "le", "change", "masque"} for a file whose copy was noted.
nlohmann::json statut_copie(const Reglages& r, std::string_view id, const EntreeDossierPc& e);

// {"entrees": [{"copie", "dossier", "modifie", "nom", "rel", "taille"}...], "tronque"}.
nlohmann::json vue_entrees(const Reglages& r, std::string_view id, const ResultatParcours& p);

} // namespace zizuze::dossiers_pc
