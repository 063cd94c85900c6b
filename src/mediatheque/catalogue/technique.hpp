// The start of a video's catalogue entry: what the file holds (from its stored probe), the
// subtitles that go with it, what its name says; and the registration of the video and of
// each subtitle in the build's tables under the ids the pages send back.
#pragma once

#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/catalogue/tables.hpp"
#include "mediatheque/enregistrements/cache/entree.hpp"
#include "mediatheque/noms/noms.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace zizuze::mediatheque {

nlohmann::json entree_technique_json(std::string_view media, std::string_view nom_fichier, const NomAnalyse& nom,
                                     const std::optional<SondeEnregistree>& sonde, std::string_view chemin_video,
                                     const DossierListe& dossier, TablesCatalogue& tables);

// Whole seconds, halves away from zero, clamped to 0..2^64-1.
std::uint64_t secondes_arrondies(double secondes);

} // namespace zizuze::mediatheque
