// The routes under "/zizuze/v1/mediatheque/": catalogue and its state, tasks, dictation,
// children settings, markers, corrections, natures, subtitle tasks, Wikidata search,
// subtitles, videos, posters and the converted HLS stream. The same handler serves the
// LAN connections and the relay tunnels.
#pragma once

#include "ecrans/contexte.hpp"

namespace zizuze::mediatheque {

inline constexpr std::uint64_t CORPS_JSON_MEDIATHEQUE_MAX = 65536;
inline constexpr std::size_t RECHERCHE_MAX = 120;
inline constexpr std::uint32_t TAILLE_AFFICHE_DEFAUT = 300;
inline constexpr std::uint32_t PISTE_AUDIO_MAX = 31;
inline constexpr std::uint64_t AFFICHE_OCTETS_MAX = 33554432;

ecrans::IssueRoute routes_mediatheque(ecrans::AppelRoute& appel);

// "image/png", "image/webp" or "image/jpeg" by the first bytes of a poster.
std::string_view type_affiche(std::string_view octets);

} // namespace zizuze::mediatheque
