// Episode orders of the library's series at TMDB: the episode count of each season, and an
// alternative order (episode group) when TMDB has a fitting one.
#pragma once

#include "mediatheque/enregistrements/cache/fiches_tmdb.hpp"
#include "mediatheque/passes/passe_commune.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

void tmdb_ordres_saisons(PasseReseau& passe, const std::string& cle);

std::vector<PaireNumeros> tmdb_saisons_comptes(const nlohmann::json& details);
std::optional<GroupeTmdb> tmdb_groupes_episodes_lire(const nlohmann::json& groupe);
bool tmdb_groupe_special(std::string_view nom);
// The group chosen among the "results" of a series' episode groups, by the three rules.
std::optional<std::string> tmdb_groupe_choisir(const nlohmann::json& groupes);

} // namespace zizuze::mediatheque
