// Ranking rules of identification candidates: year distance and weighted title score.
// They take the candidate's fields, so that any candidate record (Wikidata, TMDB) can use them.
#pragma once

#include "mediatheque/noms/noms_titres.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// The smallest distance between the year and the candidate's years (its main year first,
// then its other years); nothing when it has none.
std::optional<std::uint16_t> ecart_annees(std::optional<std::uint16_t> annee_principale,
                                          std::span<const std::uint16_t> autres_annees, std::uint16_t annee);

// The best similarity x weight of the query titles against the candidate's main title, its
// second title and its other names.
float score_titres(std::string_view titre, const std::optional<std::string>& titre_second,
                   std::span<const std::string> noms, std::span<const VarianteTitre> requete);

// A candidate with `annee`, `annees`, `titre`, `titre_original` and `noms`.
template <class Candidat>
std::optional<std::uint16_t> ecart_annees(const Candidat& candidat, std::uint16_t annee)
{
    return ecart_annees(candidat.annee, std::span<const std::uint16_t>(candidat.annees), annee);
}

template <class Candidat>
float score_titres(const Candidat& candidat, std::span<const VarianteTitre> requete)
{
    return score_titres(candidat.titre, candidat.titre_original, std::span<const std::string>(candidat.noms), requete);
}

} // namespace zizuze::mediatheque
