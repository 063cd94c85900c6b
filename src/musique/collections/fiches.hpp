// Recorded takes and karaoke tracks: groups of files named "{id}.{suffix}" with a JSON
// sheet "{id}.json". Sheets, their listing, the objects shown to the page, the disk space
// and the removal of an item, and the cleaning of short texts from tags and sheets.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::musique {

inline constexpr std::uint64_t FICHE_MAX = 65535;
inline constexpr std::uint64_t DUREE_CHANT_MAX = 86400000;

// Control characters dropped, at most 300 characters kept, white space trimmed.
std::string texte_etiquette_propre(std::string_view texte);

// Iterator step: the next sheet object of a folder listing.
std::optional<nlohmann::json> fiche_suivante(std::filesystem::directory_iterator& it);

// Every sheet of the folder, the latest "date" first.
std::vector<nlohmann::json> lister_fiches(const std::filesystem::path& dossier);

// The sheet of a new take from its percent-encoded description.
nlohmann::json vue_chant(std::string_view cle, std::string_view description, std::uint64_t date_ms);

// The object shown for a karaoke sheet; none without usable audio.
std::optional<nlohmann::json> vue_karaoke(const std::filesystem::path& dossier, const nlohmann::json& fiche);

std::uint64_t taille_fichiers_id(const std::filesystem::path& dossier, std::string_view id);

// "{id}." then anything, as a valid UTF-8 file name.
bool nom_commence_par_id(const std::filesystem::path& chemin, std::string_view id);

std::string champ_texte_fiche(const nlohmann::json& valeur, std::string_view cle);
std::optional<std::string> champ_texte_json(const nlohmann::json& valeur, std::string_view cle);

// Deletes every regular file "{id}.*" of the folder; the first failure stops it.
std::expected<void, std::string> supprimer_fichiers_id(const std::filesystem::path& dossier, std::string_view id);

} // namespace zizuze::musique
