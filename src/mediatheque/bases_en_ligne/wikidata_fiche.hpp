// The Wikidata title record: a candidate with genres, directors, cast, IMDb id, age rating
// and a Wikipedia synopsis with its article's address.
#pragma once

#include "mediatheque/bases_en_ligne/wikidata.hpp"

#include <map>

namespace zizuze::mediatheque {

struct FicheWikidata {
    CandidatWikidata candidat;
    std::vector<std::string> genres;       // first 4 P136
    std::vector<std::string> realisateurs; // first 3 P57
    std::vector<std::string> acteurs;      // first 10 P161
    std::optional<std::string> imdb;
    std::optional<std::string> synopsis;
    std::optional<std::string> lien_resume;
    std::optional<std::uint8_t> classification;
    bool operator==(const FicheWikidata&) const = default;
};

// Fails only with the error of the label request; a missing synopsis is no failure.
std::expected<FicheWikidata, std::string> wikidata_fiche(CandidatWikidata candidat, const nlohmann::json& entite,
                                                         std::string_view langue);

std::vector<std::string> wikidata_libelles_ids(const std::map<std::string, std::string>& table,
                                               const std::vector<std::string>& ids);

} // namespace zizuze::mediatheque
