// Where each game window was left (position, size, maximised), kept per game in
// "fenetres-jeux.json" of the framework's data folder and written shortly after changes.
#pragma once

#include "cadre/fenetre.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::jeux {

inline constexpr const char* FICHIER_PLACEMENTS = "fenetres-jeux.json";

std::optional<std::filesystem::path> chemin_fenetres_jeux();

// The table read from the file's bytes (nothing: absent or unreadable): valid game names with
// object values, in name order, 100 at most.
std::map<std::string, nlohmann::json> placements_depuis_json(const std::optional<std::string>& octets);

// The window's record: "x", "y" (frame), "l", "h" (content), "max".
std::optional<nlohmann::json> fenetre_placement_lire(const cadre::Fenetre& fenetre);
// Maximises, or sets size then position when the record is sensible and on a connected screen.
void fenetre_placement_appliquer(const cadre::Fenetre& fenetre, const nlohmann::json& placement,
                                 const std::vector<cadre::Ecran>& ecrans);
// Whether a non-maximised record may be applied on these screens.
bool placement_applicable(const nlohmann::json& placement, const std::vector<cadre::Ecran>& ecrans);

std::optional<nlohmann::json> placement_jeu(std::string_view jeu);
// Called on every move or resize of a game window; schedules a write one second later.
void noter_placement_jeu(const cadre::Fenetre& fenetre, std::string_view jeu);

// Tests: the cache forgotten, so that the next use reads the file again.
void placements_essai_oublier();

} // namespace zizuze::jeux
