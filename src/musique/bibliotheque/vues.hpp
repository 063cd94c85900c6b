// The library view of the music window and the folders view of the settings page.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "musique/etat.hpp"
#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

nlohmann::json vue_morceau(const MorceauMusique& m, std::span<const std::filesystem::path> dossiers, bool dans_titres);

std::expected<nlohmann::json, std::string> vue_bibliotheque_musique(Musique& etat);
std::expected<nlohmann::json, std::string> vue_reglages_musique(Musique& etat);

// {"fait"/"faits", "total"} of a running refresh, or null.
std::expected<ProgresIndexation, std::string> copie_indexation(Musique& etat);

} // namespace zizuze::musique
