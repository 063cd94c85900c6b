// AI subtitle tasks asked by phones: checked, de-duplicated, bounded, queued for the main
// page, and listed.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/requetes/reponse_telephone.hpp"

namespace zizuze::mediatheque {

// The version of the AI subtitles consent the phone must send as "accord".
inline constexpr std::uint64_t ACCORD_SOUS_TITRES_IA = 1;
inline constexpr std::size_t TACHES_EN_ATTENTE_MAX = 50;

// {"tache": id} or a refusal (428, 400, 503, 404, 429, 409).
ReponseTelephone telephone_demander_tache(ContexteMediatheque& contexte, const nlohmann::json& corps);

// {"taches": [...]}.
nlohmann::json taches_json(ContexteMediatheque& contexte);

// Tells the main page that the task list changed ("mediatheque-taches").
void taches_signaler(ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque
