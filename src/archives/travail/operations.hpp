// The six operations a worker runs, one per request, on top of the archive engine.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/extraction.hpp"

namespace zizuze::archives {

// The result value of the request's "op", or the error of the request or of the engine.
// `a_vider`: given what an extraction wrote, to flush (vider) once the answer is out, so that
// nobody waits for the flush.
std::expected<nlohmann::json, ErreurArchive> executer_operation(const nlohmann::json& requete,
                                                                ControleTache& controle,
                                                                Vidage* a_vider = nullptr);

} // namespace zizuze::archives
