// Reading the keys of a worker request: every key has one kind, and a value of another kind
// counts as absent (a request that is not an object has no keys at all).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::archives {

// A JSON string that is not empty.
std::optional<std::string> texte_requete(const nlohmann::json& requete, std::string_view cle);
// A JSON integer from 0 to 2^64-1.
std::optional<std::uint64_t> entier_requete(const nlohmann::json& requete, std::string_view cle);
// JSON true; anything else is false.
bool interrupteur_requete(const nlohmann::json& requete, std::string_view cle);
// The string items of an array, in order (other items skipped); empty when not an array.
std::vector<std::string> textes_requete(const nlohmann::json& requete, std::string_view cle);
// The integer items of an array as a set; none when the key is not an array.
std::optional<std::set<std::uint64_t>> indices_requete(const nlohmann::json& requete, std::string_view cle);

} // namespace zizuze::archives
