// The TMDB pass: every film and series of the catalogue found on TMDB (through Wikidata, its
// IMDb id or a scored search) and given its record, then the series' episode orders.
#pragma once

#include "mediatheque/passes/passe_commune.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

void tmdb_identifier(PasseReseau& passe);

// The id chosen among search answers (the first 10 results of each), or nothing.
std::optional<std::uint64_t> tmdb_candidat_choisir(const std::vector<nlohmann::json>& reponses, bool film,
                                                   const std::vector<std::string>& titres,
                                                   std::optional<std::uint16_t> annee);

// A SPARQL value read as a TMDB id: trimmed, an optional '+', digits only.
std::optional<std::uint64_t> tmdb_id_texte(std::string_view texte);

} // namespace zizuze::mediatheque
