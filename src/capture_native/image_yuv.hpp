// Screen images as the encoder takes them: planar 4:2:0, limited range (BT.601).
#pragma once

#include <cstdint>
#include <vector>

namespace zizuze::capture_native {

struct ImageYuv {
    std::uint32_t largeur = 0, hauteur = 0; // even
    std::vector<std::uint8_t> y, u, v;
};

// Scales a 32-bit BGRX area (X11's usual TrueColor layout) to the given even size by
// averaging the source pixels each target pixel covers, then converts it.
ImageYuv bgrx_vers_yuv(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur,
                       std::uint32_t hauteur, std::uint32_t largeur_sortie, std::uint32_t hauteur_sortie);

// The same into an existing image: its buffers are reused when the size has not changed.
void bgrx_vers_yuv(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur, std::uint32_t hauteur,
                   std::uint32_t largeur_sortie, std::uint32_t hauteur_sortie, ImageYuv& sortie);

} // namespace zizuze::capture_native
