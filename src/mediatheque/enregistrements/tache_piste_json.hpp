// Page and phone form of the track tasks (kept apart: it pulls in nlohmann/json).
#pragma once

#include "mediatheque/enregistrements/tache_piste.hpp"

#include <nlohmann/json.hpp>
#include <span>

namespace zizuze::mediatheque {

// The JSON array of the tasks in list order, each with its twelve members (keys in
// byte order, absent texts as null, a duration that is not finite as null).
nlohmann::json tache_piste_json(std::span<const TachePiste> taches);

} // namespace zizuze::mediatheque
