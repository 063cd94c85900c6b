// The identification step: who each waiting film and series is, then the three enrichment
// passes (sagas, TMDB, encyclopedia summaries and free posters).
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <string>

namespace zizuze::mediatheque::analyse {

inline constexpr unsigned PANNES_MAX = 3;

void videos_identifier(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc);

} // namespace zizuze::mediatheque::analyse
