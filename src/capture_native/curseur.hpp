// The cursor image as the page draws it: straight RGBA, at most 256 x 256 pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zizuze::capture_native {

struct CurseurLu {
    std::uint32_t largeur = 0, hauteur = 0, point_x = 0, point_y = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const CurseurLu&) const = default;
};

// From XFixes' image: one premultiplied ARGB value per pixel, kept in a long each. Larger
// cursors are cut to their top-left 256 x 256; the hot spot is clamped into the image.
CurseurLu curseur_depuis_argb(std::span<const unsigned long> pixels, std::uint32_t largeur, std::uint32_t hauteur,
                              std::uint32_t point_x, std::uint32_t point_y);

} // namespace zizuze::capture_native
