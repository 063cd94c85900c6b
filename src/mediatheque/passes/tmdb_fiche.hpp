// The record of a TMDB title, built from its details: synopsis (French, else English),
// poster, backdrop, cast with photos, genres, all-audiences flag; its pictures downloaded
// into the library's TMDB folder.
#pragma once

#include "mediatheque/enregistrements/cache/fiches_tmdb.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// The root of TMDB's picture server (sizes and paths follow it).
inline constexpr const char* tmdb_base_images = "https://image.tmdb.org/t/p";

// `arret`: a 429 wait of the English details request ends early when it is set.
std::expected<FicheTmdb, ErreurTmdb> tmdb_fiche_construire(const nlohmann::json& details, bool film, std::uint64_t id,
                                                           std::string_view origine, std::uint64_t lu_le,
                                                           const std::string& cle,
                                                           const std::filesystem::path& dossier_images,
                                                           const std::atomic<bool>* arret = nullptr);

bool tmdb_chemin_image_valide(std::string_view chemin);
std::optional<std::string> tmdb_image_choisir(const nlohmann::json& images, std::optional<std::string_view> langue);
// The final path (the destination with "jpg" or "png"), or a failure text.
std::expected<std::filesystem::path, std::string> tmdb_image_telecharger(std::string_view chemin, std::string_view taille,
                                                                         const std::filesystem::path& destination);
std::optional<std::string> tmdb_resume(const nlohmann::json& details);
std::optional<std::string> tmdb_classification(const nlohmann::json& details, std::string_view pays);
std::vector<ActeurTmdb> tmdb_acteurs(const nlohmann::json& details);

} // namespace zizuze::mediatheque
