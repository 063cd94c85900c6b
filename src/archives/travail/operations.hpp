// The six operations a worker runs, one per request, on top of the archive engine.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"

namespace zizuze::archives {

// The result value of the request's "op", or the error of the request or of the engine.
std::expected<nlohmann::json, ErreurArchive> executer_operation(const nlohmann::json& requete,
                                                                ControleTache& controle);

} // namespace zizuze::archives
