// A track id turned into a file the music window can play: the track itself, or for AIFF
// a WAV copy made once and kept in the store's "conversions" folder.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "musique/etat.hpp"
#include "musique/magasin/magasin.hpp"

namespace zizuze::musique {

std::expected<FichierAudio, std::string> fichier_lisible_morceau(Musique& etat, std::string_view id);

// The given file; else the track's studio file, else its separation file (audio/wav).
std::optional<FichierAudio> musique_wav_ou_defaut(std::optional<FichierAudio> trouve, Musique& etat, std::string_view id);

} // namespace zizuze::musique
