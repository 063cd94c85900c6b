#include "capture_native/image_yuv.hpp"

#include <algorithm>

namespace zizuze::capture_native {

namespace {

// Source span [debut, fin) of every target coordinate.
std::vector<std::uint32_t> bornes(std::uint32_t source, std::uint32_t cible)
{
    std::vector<std::uint32_t> b(cible + 1);
    for (std::uint32_t i = 0; i <= cible; ++i)
        b[i] = static_cast<std::uint32_t>(std::uint64_t(i) * source / cible);
    for (std::uint32_t i = 0; i < cible; ++i)
        if (b[i + 1] <= b[i])
            b[i + 1] = std::min(source, b[i] + 1);
    return b;
}

} // namespace

ImageYuv bgrx_vers_yuv(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur,
                       std::uint32_t hauteur, std::uint32_t lo, std::uint32_t ho)
{
    ImageYuv img;
    img.largeur = lo;
    img.hauteur = ho;
    img.y.resize(std::size_t(lo) * ho);
    img.u.resize(std::size_t(lo / 2) * (ho / 2));
    img.v.resize(img.u.size());
    if (lo == largeur && ho == hauteur) {
        // Native size: no averaging, one pass over each 2x2 block.
        for (std::uint32_t y = 0; y < ho; y += 2)
            for (std::uint32_t x = 0; x < lo; x += 2) {
                int r = 0, g = 0, b = 0;
                for (std::uint32_t k = 0; k < 2; ++k)
                    for (std::uint32_t j = 0; j < 2; ++j) {
                        const std::uint8_t* p = source + std::size_t(y + k) * pas + std::size_t(x + j) * 4;
                        int pb = p[0], pg = p[1], pr = p[2];
                        img.y[std::size_t(y + k) * lo + x + j] =
                            static_cast<std::uint8_t>(((66 * pr + 129 * pg + 25 * pb + 128) >> 8) + 16);
                        r += pr;
                        g += pg;
                        b += pb;
                    }
                r /= 4;
                g /= 4;
                b /= 4;
                std::size_t i = std::size_t(y / 2) * (lo / 2) + x / 2;
                img.u[i] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                img.v[i] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
            }
        return img;
    }
    auto bx = bornes(largeur, lo), by = bornes(hauteur, ho);
    // Two target rows of RGB at a time, so that chroma averages its 2x2 block.
    std::vector<std::uint16_t> rgb(std::size_t(lo) * 3 * 2);
    for (std::uint32_t ty = 0; ty < ho; ty += 2) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            std::uint32_t y0 = by[ty + k], y1 = std::max(by[ty + k + 1], y0 + 1);
            y1 = std::min(y1, hauteur);
            for (std::uint32_t tx = 0; tx < lo; ++tx) {
                std::uint32_t x0 = bx[tx], x1 = std::min(std::max(bx[tx + 1], x0 + 1), largeur);
                std::uint32_t r = 0, g = 0, b = 0, n = 0;
                for (std::uint32_t sy = y0; sy < y1; ++sy) {
                    const std::uint8_t* p = source + std::size_t(sy) * pas + std::size_t(x0) * 4;
                    for (std::uint32_t sx = x0; sx < x1; ++sx, p += 4) {
                        b += p[0];
                        g += p[1];
                        r += p[2];
                        ++n;
                    }
                }
                n = std::max(n, 1u);
                auto* d = &rgb[(std::size_t(k) * lo + tx) * 3];
                d[0] = static_cast<std::uint16_t>(r / n);
                d[1] = static_cast<std::uint16_t>(g / n);
                d[2] = static_cast<std::uint16_t>(b / n);
                img.y[std::size_t(ty + k) * lo + tx] =
                    static_cast<std::uint8_t>(((66 * d[0] + 129 * d[1] + 25 * d[2] + 128) >> 8) + 16);
            }
        }
        for (std::uint32_t tx = 0; tx < lo; tx += 2) {
            int r = 0, g = 0, b = 0;
            for (std::uint32_t k = 0; k < 2; ++k)
                for (std::uint32_t j = 0; j < 2; ++j) {
                    const auto* d = &rgb[(std::size_t(k) * lo + tx + j) * 3];
                    r += d[0];
                    g += d[1];
                    b += d[2];
                }
            r /= 4;
            g /= 4;
            b /= 4;
            std::size_t i = std::size_t(ty / 2) * (lo / 2) + tx / 2;
            img.u[i] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            img.v[i] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
    return img;
}

} // namespace zizuze::capture_native
