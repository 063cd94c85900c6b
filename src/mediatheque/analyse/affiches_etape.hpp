// The poster step: the home-made poster of every video that needs one, made ahead so that
// phones get it at once.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace zizuze::mediatheque::analyse {

inline constexpr std::uint32_t LARGEUR_AFFICHE_PASSE = 300;

// The library's poster maker (cut with ffmpeg and stored, or found), given by the library's
// run-time part, which also serves it to phones.
using ServirAffiche = std::function<std::expected<std::filesystem::path, std::string>(
    mediatheque::ContexteMediatheque&, const std::string& id, std::uint32_t largeur)>;

// Process-wide, set once at start-up; required (cadre/interfaces.hpp).
void affiche_servir_brancher(ServirAffiche servir);

// True when a stop or new-pass request ended the pass.
bool affiches_preparer(mediatheque::ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque::analyse
