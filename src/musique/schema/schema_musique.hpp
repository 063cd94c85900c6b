// The "vozezurozezuz" scheme of the music windows: tracks, recordings, karaoke stems in
// byte ranges of at most 2 MiB, covers whole.
#pragma once

#include <string_view>

#include "cadre/schema.hpp"
#include "coquille/reponses.hpp"
#include "musique/etat.hpp"

namespace zizuze::musique {

inline constexpr std::uint64_t PLAGE_AUDIO_MAX = 2097152;

// One request of a window, answered once; never throws.
coquille::ReponseLocale repondre_schema_musique(Musique& etat, const cadre::RequeteHttp& requete,
                                                std::string_view fenetre);

// The scheme's server as the program registers it (one thread per request, started by the
// registration).
void servir_schema_musique(cadre::ContexteSchema contexte, cadre::RequeteHttp requete, cadre::RepondeurSchema rep);

} // namespace zizuze::musique
