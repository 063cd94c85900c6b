// Listing order and the identifier lists of catalogues and profile tickets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::ecrans {

struct EntreeListe {
    std::string nom;
    std::string genre; // "dossier" for folders
};
bool ordre_dossiers_puis_nom(const EntreeListe& a, const EntreeListe& b);
void ids_et_versions(std::unordered_set<std::string>& ensemble, const nlohmann::json& liste);
std::optional<std::vector<std::string>> ecrans_cles_32(const nlohmann::json* liste);
std::vector<std::filesystem::path> racines_canoniques(const std::vector<std::string>& dossiers);

} // namespace zizuze::ecrans
