// The main page's commands that set the media library up: metadata sources, the TMDB key,
// the saga corrections. Window "main" only.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::mediatheque {

void mediatheque_regler_sources(cadre::Appel& appel);
void mediatheque_tmdb_verifier(cadre::Appel& appel);
void mediatheque_tmdb_enregistrer(cadre::Appel& appel);
void mediatheque_tmdb_effacer(cadre::Appel& appel);
void mediatheque_regler_saga(cadre::Appel& appel);

} // namespace zizuze::mediatheque
