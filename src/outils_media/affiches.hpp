// Posters made with ffmpeg: a frame of a video, or a picture converted, written as one JPEG.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zizuze::outils_media {

// Shape 1 keeps the proportions and limits the width (never enlarging); any other shape
// crops the largest centred 2:3 portrait, then scales it to the width. Heights stay even.
std::string filtre_affiche(std::int32_t forme, std::uint32_t largeur);

// The frame at `temps_s` (0 when not positive); with `choisir`, ffmpeg picks the most
// representative of the next 60 frames. 90 s at most.
std::expected<void, std::string> affiche_image_video(const std::filesystem::path& ffmpeg,
                                                     const std::filesystem::path& video, std::int32_t forme,
                                                     std::uint32_t largeur, double temps_s,
                                                     const std::filesystem::path& sortie, bool choisir);

// A chosen frame, else (logged) the first frame at that time.
std::expected<void, std::string> affiche_maison_image(const std::filesystem::path& ffmpeg,
                                                      const std::filesystem::path& video, std::int32_t forme,
                                                      std::uint32_t largeur, double temps_s,
                                                      const std::filesystem::path& sortie);

// One picture file (never read as a numbered sequence) converted. 30 s at most.
std::expected<void, std::string> ffmpeg_extraire_image(const std::filesystem::path& ffmpeg,
                                                       const std::filesystem::path& image, std::int32_t forme,
                                                       std::uint32_t largeur, const std::filesystem::path& sortie);

} // namespace zizuze::outils_media
