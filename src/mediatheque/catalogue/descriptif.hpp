// What a catalogue entry says the video is (title, year, synopsis, genres, people, rating,
// Wikidata id), taken from the most trusted source that has it: the user's correction, the
// .nfo beside the video, a sure identification, then the file name. Also the children
// sorting test and the short ids the library names its objects by.
#pragma once

#include "mediatheque/enregistrements/cache/identification.hpp"
#include "mediatheque/enregistrements/reglage.hpp"
#include "mediatheque/nfo/nfo.hpp"
#include "mediatheque/noms/noms.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// `langue` is the interface language of the genre labels (the system's by default).
void entree_descriptif_remplir(nlohmann::json& entree, const NomAnalyse& nom, const NfoLu* nfo,
                               const InfosEnregistrees* infos, const Correction* correction);
void entree_descriptif_remplir(nlohmann::json& entree, const NomAnalyse& nom, const NfoLu* nfo,
                               const InfosEnregistrees* infos, const Correction* correction, std::string_view langue);

// True while the entry waits for the user's "children" decision.
bool enfants_a_trier(const nlohmann::json& entree, bool auto_enfants);
std::vector<std::string> genres_lire_json(const nlohmann::json& entree);

// `prefixe` and 20 hex digits of the keyed HMAC of `prefixe` then `texte`.
std::string identifiant_hmac(std::span<const std::uint8_t> cle, std::string_view prefixe, std::string_view texte);

} // namespace zizuze::mediatheque
