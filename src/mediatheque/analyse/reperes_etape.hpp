// The markers step: intros and credits of episodes by the sound they share with their
// neighbours, credits of films by the long black stretch near their end.
#pragma once

#include "mediatheque/analyse/empreintes.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque::analyse {

inline constexpr std::uint8_t VERSION_REPERES = 1;

// No computed markers yet, or markers of version 0.
bool entree_a_reperer(const mediatheque::Entree& entree);

// A season is selected when one of its videos needs markers; then the virtual paths of all
// its episodes that the table knows, in season order. Empty when not selected.
std::vector<std::string> saisons_a_reperer(std::span<const std::string> saison,
                                           const std::map<std::string, std::string>& medias,
                                           const std::map<std::string, mediatheque::Entree>& videos);

// The number written after the first occurrence of the key ("black_start:12.5" → 12.5).
std::optional<double> nombre_apres_cle(std::string_view ligne, std::string_view cle);

// What the step keeps of one episode of a season.
struct EpisodeEcoute {
    std::optional<EmpreinteAudio> debut;
    std::optional<EmpreinteAudio> fin;
    double duree_s = 0;
};

// The markers of each episode of a season, from the comparisons with its neighbours.
std::vector<std::optional<mediatheque::Reperes>> saison_reperes(std::span<const EpisodeEcoute> episodes);

// How far before a film's end the black-frame search for its credits looks (seconds).
inline constexpr double FENETRE_NOIR_S = 900;

// Credits of a film from ffmpeg's black-frame lines (positions in the whole film), its
// duration and the start of its last chapter.
std::optional<mediatheque::Reperes> generique_par_noir(std::string_view erreurs, double duree_s,
                                                       std::optional<double> dernier_chapitre);

void reperes_calculer(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc);

} // namespace zizuze::mediatheque::analyse
