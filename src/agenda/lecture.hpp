// Reading a Google or Microsoft account: the page's address checked against the provider's
// calendar addresses, the token refreshed when about to expire or refused.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "agenda/coffre.hpp"
#include "agenda/etat.hpp"

namespace zizuze::agenda {

std::expected<Compte, std::string> trouver_compte(EtatAgenda& etat, const std::string& utilisateur,
                                                  const std::string& id);

bool url_agenda_permise(std::string_view fournisseur, std::string_view adresse);

// New tokens with the refresh token, stored; the account in hand is changed in place.
std::expected<void, std::string> renouveler_acces(EtatAgenda& etat, Compte& compte);

std::expected<nlohmann::json, std::string> agenda_lire(EtatAgenda& etat, const std::string& utilisateur,
                                                       const std::string& id, const std::string& url);

} // namespace zizuze::agenda
