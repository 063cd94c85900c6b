// Signing a calendar account out: removed from the vault at once; a Google token is then
// revoked, whatever the outcome of that request.
#pragma once

#include <expected>
#include <string>

#include "agenda/etat.hpp"

namespace zizuze::agenda {

std::expected<void, std::string> agenda_deconnecter(EtatAgenda& etat, const std::string& utilisateur,
                                                    const std::string& id);

} // namespace zizuze::agenda
