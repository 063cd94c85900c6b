// Which season and episode each episode file of a series is shown under. File names often
// number a season's episodes on from the previous season (S01E13, episode 101); folders or
// the series' TMDB episode group then give the real seasons, and when neither can be
// trusted the numbers of the file names stay.
#pragma once

#include "mediatheque/enregistrements/cache/fiches_tmdb.hpp"
#include "mediatheque/saisons/saisons_regles.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct EpisodeFichier {
    std::optional<std::uint16_t> saison_dossier; // what the folder's name says
    std::uint16_t saison = 0;                    // from the file name, 0: none
    std::uint16_t episode = 0;
};

using NumeroEpisode = NumeroAbsolu;

enum class SourceDecoupage { fichiers, dossiers, tmdb };
std::string_view source_decoupage_texte(SourceDecoupage s);

struct DecoupageSaisons {
    std::vector<NumeroEpisode> episodes; // one per input episode, same order
    std::map<std::uint16_t, std::string> noms;
    bool absolue = false;
    bool confirme_tmdb = false;
    SourceDecoupage source = SourceDecoupage::fichiers;
};

DecoupageSaisons saisons_decouper(std::span<const EpisodeFichier> episodes, std::span<const PaireNumeros> comptes,
                                  const std::optional<GroupeTmdb>& groupe);

// Whether TMDB's episode counts (its broadcast seasons) miss one of the episodes, judged in
// their numbering: an episode the episode group placed has its file's numbers there (the
// group lists broadcast pairs), any other the numbers it is shown under.
bool comptes_tmdb_incomplets(std::span<const EpisodeFichier> episodes, const DecoupageSaisons& decoupage,
                             std::span<const PaireNumeros> comptes);

// The layout fits the seasons that are not numbered continuously.
bool saisons_compatibles(std::span<const EpisodeFichier> episodes, const std::set<std::uint16_t>& continues,
                         const ComptesSaisons& decoupage);
DecoupageSaisons saisons_numeroter_fichiers(std::span<const EpisodeFichier> episodes,
                                            const std::set<std::uint16_t>& continues, const ComptesSaisons& retenu);

} // namespace zizuze::mediatheque
