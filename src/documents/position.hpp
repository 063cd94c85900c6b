// Reading positions that document pages report: the eleven keys kept, numbers made whole,
// and the "&reprise=1&pos=..." suffix that hands a position back to a reopened page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::documents {

// One to three capitals, then one to seven digits not starting with 0.
bool reference_cellule_valide(std::string_view texte);

// The retained keys of an object; none for anything else or when nothing is retained.
std::optional<nlohmann::json> position_nettoyer(const nlohmann::json* valeur);

// "key:value" items in the fixed key order (integers and valid cells only).
std::vector<std::string> pos_de_position(const nlohmann::json& position);

// "&reprise=1", then "&pos=" and the items when there are any.
std::string suffixe_reprise(const nlohmann::json* position);

} // namespace zizuze::documents
