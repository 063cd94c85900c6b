// ICS calendar links: checked, normalised and kept in the vault as "ics" accounts; their
// content is downloaded again at every reading.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "agenda/etat.hpp"

namespace zizuze::agenda {

std::expected<std::string, std::string> normaliser_lien_ics(std::string_view lien);

// {"compte": view, "texte": the calendar just downloaded}.
std::expected<nlohmann::json, std::string> ics_ajouter(EtatAgenda& etat, const std::string& utilisateur,
                                                       const std::string& url);
std::expected<std::string, std::string> ics_lire(EtatAgenda& etat, const std::string& utilisateur,
                                                 const std::string& compte);

} // namespace zizuze::agenda
