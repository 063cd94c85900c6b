// Small reads of JSON values other modules ask of the media library (the path split of a
// library path is coquille::composants_chemin).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

// Adds the text "id" of every object of `valeurs` and of the objects of its "versions".
void ids_de_liste_json(std::set<std::string>& ids, const nlohmann::json& valeurs);
// The first `n` texts of an array, each cut to 80 characters; empty for anything else.
std::vector<std::string> textes_json_collecter(const nlohmann::json& valeur, std::size_t n);
// The "nom" text of an object, trimmed; empty otherwise.
std::string nom_json_lire(const nlohmann::json& valeur);

} // namespace zizuze::mediatheque
