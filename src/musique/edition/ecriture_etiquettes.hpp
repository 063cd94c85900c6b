// Tag editing of one library track: the main tag of its format, edited frame by frame in a
// copy beside the file that replaces it only once written whole.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::musique {

inline constexpr std::uint32_t PISTE_MAX = 9999;

struct ChampsEtiquettes {
    std::filesystem::path chemin;
    std::optional<std::string> titre, artiste, album, artisteAlbum, genre;
    std::optional<std::uint32_t> piste; // 0 removes
    std::optional<std::uint32_t> annee; // 0 removes, else 1000 to 3000
    std::optional<std::vector<std::uint8_t>> pochette;
};

// piste and annee from the page's JSON values (none for a negative, fractional or
// non-number value).
std::optional<std::uint32_t> piste_demandee(const nlohmann::json& v);
std::optional<std::uint32_t> annee_demandee(const nlohmann::json& v);

// Writes the tags into the file; the file is untouched on any failure.
std::expected<void, std::string> ecrire_etiquettes_fichier(const ChampsEtiquettes& champs);

} // namespace zizuze::musique
