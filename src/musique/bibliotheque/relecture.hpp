// The library refresh: brings `titres` in line with the audio files of the library folders,
// in full or limited to the folders a request names. Unchanged files are not opened.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "musique/bibliotheque/chemins.hpp"
#include "musique/etat.hpp"
#include "musique/fichiers/lecture_fichier.hpp"

namespace zizuze::musique {

// Reads one file into a track (musique_lire_fichier; tests count the calls).
using LecteurMorceau = std::function<std::expected<MorceauMusique, std::string>(
    const std::filesystem::path&, const std::filesystem::path&, CachePochettes&)>;

// Whether the index changed (and was saved), or an error text. The caller holds no lock.
std::expected<bool, std::string> musique_relire_bibliotheque(Musique& etat, const DemandeRelecture& demande,
                                                             const LecteurMorceau& lecteur = musique_lire_fichier);

} // namespace zizuze::musique
