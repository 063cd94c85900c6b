// What a library video is: which Wikidata film or series it shows, a home video, or a doubt.
// Blocking (Wikidata requests); keeps no state and takes no lock.
#pragma once

#include "mediatheque/enregistrements/cache/identification.hpp"
#include "mediatheque/bases_en_ligne/wikidata_fiche.hpp"
#include "mediatheque/noms/noms_titres.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

// `texte`: "=Q…" (a Wikidata id), "#tt…" (an IMDb id) or titles separated by "|".
// `duree_min`: the probed duration in minutes (films only). Never fails: a failed request
// gives the verdict "panne".
Identification video_identifier(std::string_view texte, std::optional<std::uint16_t> annee, bool serie,
                                std::optional<double> duree_min, std::string_view langue);

// A stored doubt survives a later attempt that found nothing (and nothing else).
Identification identification_garder_doute(const std::optional<Identification>& precedente, Identification nouvelle);

// "Mad Max|1979", or "Mad Max|" without a year.
std::string cle_titre_annee(std::string_view texte, std::optional<std::uint16_t> annee);

InfosEnregistrees infos_depuis_fiche(const FicheWikidata& fiche);

float variantes_similarite(std::span<const VarianteTitre> variantes, std::string_view nom, float depart);

// A title that reads as a home video ("Notre mariage", "Mon petit anniversaire").
bool titre_video_famille(std::string_view titre);

} // namespace zizuze::mediatheque
