// "chercher": names across the shared folders that contain what the user typed on the phone,
// compared without case and without the common Latin accents, within one time and one entry
// budget. Folders shared for receiving only are left out: the phone never sees their files.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mon_pc/telephone/demande.hpp"

namespace zizuze::mon_pc {

// Full Unicode lower-casing, then à…ÿ and ß to their base letter (æ, œ, ø… stay).
std::string replier_pour_recherche(std::string_view texte);

namespace detail {
ResultatDemande demande_chercher(MonPc& m, const std::string& session, const nlohmann::json& d,
                                 const ServicesDemande& services);
} // namespace detail

} // namespace zizuze::mon_pc
