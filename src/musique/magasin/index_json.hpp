// The JSON form of the index and of its tracks ("index.json"). Includes nlohmann: for the
// module's own files only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

// The 27 keys, always present; absent or non-finite floats as null.
nlohmann::json morceau_vers_json(const MorceauMusique& m);

// Tolerant reader: none without a text "chemin"; the id is always recomputed.
std::optional<MorceauMusique> morceau_depuis_json(const nlohmann::json& v);

// Reading rules of the index file (every load goes through here).
IndexMusique index_depuis_json(const nlohmann::json& v);

nlohmann::json index_vers_json(const IndexMusique& index);

// One compact line, keys in ascending byte order.
std::string index_vers_texte(const IndexMusique& index);

} // namespace zizuze::musique
