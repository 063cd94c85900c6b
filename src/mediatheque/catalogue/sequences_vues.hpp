// Selection steps of three views: the videos already filed in the identification review, the
// films outside every saga, and the count of waiting track tasks. They read, change nothing,
// and hand their items one by one, stopping at their limit without walking further.
#pragma once

#include "mediatheque/enregistrements/tache_piste.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>

namespace zizuze::mediatheque {

using RecevoirJson = std::function<void(nlohmann::json)>;

// "id", "nomFichier", "titre", "annee", "dureeS", "aVerifier" and "artiste" (absent as null).
nlohmann::json video_resume_json(const nlohmann::json& video);
// {"media", "titre", "annee"} of the film of that id in the table (media id → film object).
nlohmann::json saga_film_json(const std::map<std::string, nlohmann::json>& table_films, const std::string& id);

// Films, then episodes season by season, then home videos, whose "range" is a text: their
// summary with "range", at most `limite`.
void videos_rangees(const nlohmann::json& films, const nlohmann::json& series, const nlohmann::json& souvenirs,
                    std::size_t limite, const RecevoirJson& recevoir);
// Films with a text id outside `ids_groupes` (every one when it is empty).
void films_non_groupes(const nlohmann::json& films, const std::set<std::string>& ids_groupes,
                       const std::map<std::string, nlohmann::json>& table_films, const RecevoirJson& recevoir);
std::size_t taches_en_attente(std::span<const TachePiste> taches);

} // namespace zizuze::mediatheque
