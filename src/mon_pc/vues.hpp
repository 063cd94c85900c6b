// The JSON views of the service: the page's view of the settings and a folder summary.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

nlohmann::json vue_mon_pc(MonPc& m);

// {"j": "r:{id}", "nom", "droit", "recus", "reseau", "nombre"}; no count gives null.
nlohmann::json dossier_json(const Dossier& d, std::optional<std::uint64_t> nombre);

} // namespace zizuze::mon_pc
