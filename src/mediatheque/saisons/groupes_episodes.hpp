// Tests on TMDB episode groups, tried in this order to choose a series' season order:
// a TVDB order, then a split-season order, then any group of type 6.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zizuze::mediatheque {

bool groupe_tvdb(const nlohmann::json& groupe);
bool groupe_scinde(const nlohmann::json& groupe);
bool groupe_de_type_6(const nlohmann::json& groupe);

} // namespace zizuze::mediatheque
