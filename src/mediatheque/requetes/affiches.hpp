// Posters, backdrops and thumbnails served at three width classes: made once with ffmpeg into
// the library's pictures folder, then answered from there.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

inline constexpr std::uint64_t IMAGE_SOURCE_MAX = 31457280; // 30 MiB

// 300, 600 or 1280: the first class at least as wide as asked.
std::uint32_t classe_largeur(std::uint32_t largeur);

// "X.a.0a1b2c3d" names "X.a"; other names are used whole.
std::string_view nom_image_sans_version(std::string_view nom);

// The picture's file to send, or a failure text. The library lock is held only to look up.
std::expected<std::filesystem::path, std::string> affiche_servir(ContexteMediatheque& contexte,
                                                                 const std::string& nom, std::uint32_t largeur);

// The real path of a virtual path that stays inside its folder, or "fichier introuvable".
std::expected<std::filesystem::path, std::string> chemin_reel_ou_erreur(const std::vector<DossierMediatheque>& dossiers,
                                                                        std::string_view virtuel);

// Deletes the served pictures that no entry of the current catalogue makes any more
// (removed videos, replaced side pictures). Nothing without a catalogue.
void affiches_nettoyer(ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque
