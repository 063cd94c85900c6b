// The phone's requests that send files to this computer, as the request processor runs them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "mon_pc/etat.hpp"
#include "mon_pc/telephone/demande.hpp"

namespace zizuze::mon_pc::detail {

using ResultatEnvoi = ResultatMonPc<nlohmann::json>;

// "deposer": the destination (receive folder, desktop, or a receiving shared folder reached
// by a reference) chosen and checked, then the upload opened.
ResultatEnvoi demande_deposer(MonPc& m, const std::string& session, const nlohmann::json& d);
// "deposer-fin" and "sauver-fin".
ResultatEnvoi demande_terminer(MonPc& m, const std::string& session, const nlohmann::json& d,
                               const ServicesDemande& services);
// "sauvegarde", "sauvegarde-regler", "sauver".
ResultatEnvoi demande_sauvegarde(MonPc& m, const std::string& session);
ResultatEnvoi demande_sauvegarde_regler(MonPc& m, const std::string& session, const nlohmann::json& d);
ResultatEnvoi demande_sauver(MonPc& m, const std::string& session, const nlohmann::json& d);

} // namespace zizuze::mon_pc::detail
