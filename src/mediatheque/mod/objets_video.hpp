// Pieces the build uses for every kind of video object: path components, plain-text helpers,
// the folder's listing, picture jobs, the children genres and the order by title.
#pragma once

#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/catalogue/tables.hpp"
#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/cache/parcours.hpp"
#include "mediatheque/enregistrements/cache/reperes.hpp"
#include "plateforme/ascii.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque::construction {

using Json = nlohmann::json;

// Non-empty "/"-separated components.
std::vector<std::string> composants(std::string_view chemin);
using plateforme::minuscules_ascii;
DossierListe liste_de(const DossierParcouru& d);
// A frame of the video at that time.
SourceImage image_video(const std::string& chemin, double temps_s, bool affiche);
bool genres_jeunesse(const std::vector<std::string>& genres);
Json trier_par_titre(Json& liste);
// A video's markers as the catalogue and the markers view both show them.
Json reperes_objet(const Reperes& r);
// Each "affiche"/"fond" naming a picture job gets "." and 8 hex digits of its source (file size
// and time, or frame position), so a replaced picture gets a new key. Reads metadata only.
void images_versionner(Json& liste, const TableImages& images, std::span<const coquille::DossierVirtuel> dossiers);

} // namespace zizuze::mediatheque::construction
