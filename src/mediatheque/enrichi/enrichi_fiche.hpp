// A title entry of the catalogue completed from what the enrichment caches hold: TMDB
// genres and children flag, the synopsis chosen among its sources, a poster and backdrop
// better than a frame of the video, the cast with photos, credits. Reads memory only.
#pragma once

#include "mediatheque/catalogue/tables.hpp"
#include "mediatheque/enregistrements/cache/cache_enrichi.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct SourcesFiche {
    std::optional<Importe> importe{}; // confirmed by enrichi_correspond
    const Intrigue* intrigue = nullptr;
    const AfficheLibre* affiche_libre = nullptr;
    const FicheTmdb* tmdb = nullptr;
    std::optional<std::string> resume_ia{};
};

// `langue` is the language of the genre labels (the system's by default).
void enrichi_fiche(nlohmann::json& entree, TableImages& images, const SourcesFiche& sources);
void enrichi_fiche(nlohmann::json& entree, TableImages& images, const SourcesFiche& sources, std::string_view langue);

// The Wikipedia synopsis of the first language that has a text, else of the first that
// has a record.
const Intrigue* enrichi_candidat(const std::map<std::string, Intrigue>& intrigues, std::string_view wikidata,
                                 std::span<const std::string> langues);
// Whether an imported record describes this video (IMDb ids, else years within one and a
// title similarity of 0.6).
bool enrichi_correspond(const Importe& importe, const std::optional<std::string>& imdb,
                        std::span<const std::string> titres, std::optional<std::uint16_t> annee);
std::optional<std::string> fichier_existant(const std::optional<std::string>& chemin);
std::vector<std::string_view> tmdb_genres_cles(std::span<const std::uint64_t> ids);
bool resume_ia_correspond(std::string_view cle, bool film, const nlohmann::json& entree);

} // namespace zizuze::mediatheque
