// Shared files: the sender with byte ranges, the file route by identifier, and the
// information answer.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/contexte.hpp"

namespace zizuze::ecrans {

// Sends an open file (the descriptor is closed here) honouring one "range" header.
IssueRoute envoyer_fichier(Flux& flux, const RequeteLue& requete, int fd, std::string_view type,
                           const std::optional<std::pair<std::string, std::string>>& entete_en_plus,
                           const ContexteServeur& contexte, const std::atomic<bool>* annuler,
                           std::string_view nom_pour_journal);

// A media file (video, image, music by its extension) at a path already checked.
IssueRoute servir_fichier(Flux& flux, const RequeteLue& requete, const std::filesystem::path& chemin,
                          const ContexteServeur& contexte);

// GET/HEAD "/zizuze/v1/fichier?f=<identifier>".
IssueRoute route_fichier(Flux& flux, const RequeteLue& requete, const ContexteServeur& contexte);

// The information answer of "/zizuze/v1/info".
nlohmann::json reponse_info(const ContexteServeur& contexte);

} // namespace zizuze::ecrans
