// Libraries made by ffmpeg at test time for the analysis pass, and the library context
// that points at them.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace zizuze::test {

// The three episodes' intros start at these seconds and last 40 s; their common ending
// starts at 140 s of 180 s. The film turns black at 1150 s of 1300 s.
inline constexpr double DEBUTS_INTRO[] = {10, 25, 37};
inline constexpr double DEBUT_FIN_COMMUNE = 140;
inline constexpr double DEBUT_NOIR_FILM = 1150;

// Under `racine`: Series/Essai/Saison 1/Essai.S01E0{1,2,3}.mkv, Films/Noir.2020.mkv,
// Films/Sous.Titres.2019.mkv (two ASS tracks, index 1 with "\fad(", index 2 without),
// Films/Chapitres.2018.mkv ("Intro" 0-10 s, "Épisode", "Générique de fin" from 50 s of 60 s).
void bibliotheque_generer(const std::filesystem::path& racine);

// A few one-second videos below `racine`.
void petites_videos(const std::filesystem::path& racine, int nombre);

// A loaded library state over one shared folder "Videos" with a fixed key; tools given or none.
std::unique_ptr<mediatheque::ContexteMediatheque> contexte_essai(const std::filesystem::path& donnees,
                                                                 const std::filesystem::path& partage, bool outils);

} // namespace zizuze::test
