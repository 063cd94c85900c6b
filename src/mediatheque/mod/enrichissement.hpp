// The enrichment phase of the build: films and series completed from what the enrichment
// caches hold (imported facts, Wikipedia plot, free poster, TMDB record, AI summary).
#pragma once

#include "coquille/systeme.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <nlohmann/json.hpp>

#include <span>

namespace zizuze::mediatheque::construction {

// Reads memory and the metadata of nothing: the caches only.
void enrichir(nlohmann::json& films, nlohmann::json& series, const EntreesConstruction& e, CatalogueConstruit& c,
              std::span<const coquille::DossierVirtuel> dossiers);

} // namespace zizuze::mediatheque::construction
