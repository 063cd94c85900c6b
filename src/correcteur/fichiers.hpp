// Where the dictionaries and synonym lists live: the accepted names, their folders in the
// framework's data folder, and the site addresses they come from.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zizuze::correcteur {

inline constexpr std::uint64_t TAILLE_MAX_TELECHARGEMENT = 12582912; // 12 MiB

// "hunspell.wasm", or a language code of the 14 followed by ".aff" or ".dic"; else
// "fichier inconnu".
std::expected<std::string, std::string> correcteur_nom_valide(std::string_view nom);
// "fr", "en", "es", "de" or "it"; else "langue inconnue".
std::expected<std::string, std::string> synonymes_langue_valide(std::string_view code);

// "<data folder>/correcteur/<name>" and "<data folder>/synonymes/<code>.json", or
// "dossier de l'appli introuvable : ..." without a data folder.
std::expected<std::filesystem::path, std::string> correcteur_chemin(std::string_view nom);
std::expected<std::filesystem::path, std::string> synonymes_chemin(std::string_view code);

// The site's address without its trailing "/", then "/correcteur/<name>" or
// "/synonymes/<code>.json".
std::string correcteur_adresse(std::string_view site, std::string_view nom);
std::string synonymes_adresse(std::string_view site, std::string_view code);

} // namespace zizuze::correcteur
