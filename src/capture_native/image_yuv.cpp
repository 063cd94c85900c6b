#include "capture_native/image_yuv.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizuze::capture_native {

namespace {

// Weights of one axis in 1/256: each target pixel averages the source span it covers, every
// source pixel counted by the part of it inside that span. All targets get the same number of
// taps (zero weights fill the short ones), so that the inner loops have a fixed length.
struct Axe {
    std::uint32_t prises = 1;
    std::vector<std::uint32_t> debut;  // first source pixel of each target
    std::vector<std::uint16_t> poids;  // prises per target, summing to 256
};

Axe axe(std::uint32_t source, std::uint32_t cible)
{
    Axe a;
    const double pas = double(source) / cible;
    std::vector<std::pair<std::uint32_t, std::vector<double>>> spans(cible);
    for (std::uint32_t i = 0; i < cible; ++i) {
        double g = i * pas, d = std::min(double(source), (i + 1) * pas);
        auto j0 = static_cast<std::uint32_t>(std::floor(g));
        j0 = std::min(j0, source - 1);
        std::vector<double> parts;
        for (std::uint32_t j = j0; j < source && double(j) < d; ++j)
            parts.push_back(std::min(d, j + 1.0) - std::max(g, double(j)));
        // Parts below a 512th of a pixel are rounding noise of the span's ends.
        while (parts.size() > 1 && parts.back() < 1.0 / 512)
            parts.pop_back();
        while (parts.size() > 1 && parts.front() < 1.0 / 512) {
            parts.erase(parts.begin());
            ++j0;
        }
        a.prises = std::max<std::uint32_t>(a.prises, static_cast<std::uint32_t>(parts.size()));
        spans[i] = {j0, std::move(parts)};
    }
    a.prises = std::min(a.prises, source);
    a.debut.resize(cible);
    a.poids.assign(std::size_t(cible) * a.prises, 0);
    for (std::uint32_t i = 0; i < cible; ++i) {
        auto& [j0, parts] = spans[i];
        // Near the far edge the taps start earlier: the extra ones in front weigh nothing.
        std::uint32_t debut = std::min(j0, source - a.prises);
        std::uint32_t decalage = j0 - debut;
        double total = 0;
        for (double p : parts)
            total += p;
        int somme = 0;
        std::size_t plus_grand = 0;
        auto* w = &a.poids[std::size_t(i) * a.prises];
        for (std::size_t k = 0; k < parts.size(); ++k) {
            w[decalage + k] = static_cast<std::uint16_t>(std::lround(parts[k] / total * 256));
            somme += w[decalage + k];
            if (parts[k] > parts[plus_grand])
                plus_grand = k;
        }
        w[decalage + plus_grand] = static_cast<std::uint16_t>(w[decalage + plus_grand] + (256 - somme));
        a.debut[i] = debut;
    }
    return a;
}

// One row in planes, 8 bits per channel.
struct Plans {
    std::vector<std::uint8_t> r, g, b;
    void dimensionner(std::size_t n)
    {
        r.resize(n);
        g.resize(n);
        b.resize(n);
    }
};

// BT.601 limited range. Plain loops over planes: the compiler vectorises them.
void luma(const Plans& p, std::size_t n, std::uint8_t* __restrict y)
{
    const std::uint8_t* __restrict r = p.r.data();
    const std::uint8_t* __restrict g = p.g.data();
    const std::uint8_t* __restrict b = p.b.data();
    for (std::size_t i = 0; i < n; ++i)
        y[i] = static_cast<std::uint8_t>(((66 * r[i] + 129 * g[i] + 25 * b[i] + 128) >> 8) + 16);
}

// Chroma of each 2x2 block of two rows, from the block's average colour.
void chroma(const Plans& haut, const Plans& bas, std::size_t n2, std::uint8_t* __restrict u,
            std::uint8_t* __restrict v)
{
    for (std::size_t i = 0; i < n2; ++i) {
        const std::size_t j = 2 * i;
        int r = (haut.r[j] + haut.r[j + 1] + bas.r[j] + bas.r[j + 1]) >> 2;
        int g = (haut.g[j] + haut.g[j + 1] + bas.g[j] + bas.g[j + 1]) >> 2;
        int b = (haut.b[j] + haut.b[j + 1] + bas.b[j] + bas.b[j + 1]) >> 2;
        u[i] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        v[i] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
}

void en_plans(const std::uint8_t* __restrict bgrx, std::size_t n, Plans& p)
{
    std::uint8_t* __restrict r = p.r.data();
    std::uint8_t* __restrict g = p.g.data();
    std::uint8_t* __restrict b = p.b.data();
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = bgrx[4 * i];
        g[i] = bgrx[4 * i + 1];
        r[i] = bgrx[4 * i + 2];
    }
}

struct Tampons {
    std::vector<std::uint16_t> verticale;  // BGRX of the mixed source rows, x256
    std::vector<std::uint16_t> prise;      // one tap's source pixel (4 channels) for every target
    std::vector<std::uint32_t> somme;      // BGRX sums of the target row
};

// One target row: the source rows mixed first, then for each tap the pixel every target takes
// gathered in a row of its own, so that the weighing runs over plain arrays.
void rangee(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur, const Axe& ay, std::uint32_t ty,
            const Axe& ax, const std::vector<std::uint16_t>& poids4, std::uint32_t lo, Tampons& t, Plans& sortie)
{
    const std::size_t octets = std::size_t(largeur) * 4;
    const auto* wy = &ay.poids[std::size_t(ty) * ay.prises];
    std::uint16_t* __restrict v = t.verticale.data();
    {
        const std::uint8_t* __restrict ligne = source + std::size_t(ay.debut[ty]) * pas;
        const std::uint16_t w = wy[0];
        for (std::size_t i = 0; i < octets; ++i)
            v[i] = static_cast<std::uint16_t>(w * ligne[i]);
    }
    for (std::uint32_t k = 1; k < ay.prises; ++k) {
        const std::uint16_t w = wy[k];
        if (w == 0)
            continue;
        const std::uint8_t* __restrict ligne = source + std::size_t(ay.debut[ty] + k) * pas;
        for (std::size_t i = 0; i < octets; ++i)
            v[i] = static_cast<std::uint16_t>(v[i] + w * ligne[i]);
    }
    const std::size_t n4 = std::size_t(lo) * 4;
    std::uint32_t* __restrict s = t.somme.data();
    for (std::size_t i = 0; i < n4; ++i)
        s[i] = 1u << 15;
    for (std::uint32_t k = 0; k < ax.prises; ++k) {
        std::uint16_t* __restrict prise = t.prise.data();
        for (std::uint32_t tx = 0; tx < lo; ++tx)
            std::memcpy(prise + std::size_t(tx) * 4, v + std::size_t(ax.debut[tx] + k) * 4, 4 * sizeof(std::uint16_t));
        const std::uint16_t* __restrict canaux = prise;
        const std::uint16_t* __restrict w = &poids4[std::size_t(k) * n4];
        for (std::size_t i = 0; i < n4; ++i)
            s[i] += std::uint32_t(w[i]) * canaux[i];
    }
    std::uint8_t* __restrict r = sortie.r.data();
    std::uint8_t* __restrict g = sortie.g.data();
    std::uint8_t* __restrict b = sortie.b.data();
    for (std::uint32_t tx = 0; tx < lo; ++tx) {
        b[tx] = static_cast<std::uint8_t>(s[4 * tx] >> 16);
        g[tx] = static_cast<std::uint8_t>(s[4 * tx + 1] >> 16);
        r[tx] = static_cast<std::uint8_t>(s[4 * tx + 2] >> 16);
    }
}

struct Echelle {
    std::uint32_t largeur = 0, hauteur = 0, lo = 0, ho = 0;
    Axe ax, ay;
    std::vector<std::uint16_t> poids4; // the column weights per tap, once for each of the 4 channels
};

// The weights depend on the sizes only: a session keeps the same ones for every image.
const Echelle& echelle(std::uint32_t largeur, std::uint32_t hauteur, std::uint32_t lo, std::uint32_t ho)
{
    thread_local Echelle e;
    if (e.largeur != largeur || e.hauteur != hauteur || e.lo != lo || e.ho != ho) {
        e.ax = axe(largeur, lo);
        e.ay = axe(hauteur, ho);
        e.poids4.assign(std::size_t(e.ax.prises) * lo * 4, 0);
        for (std::uint32_t k = 0; k < e.ax.prises; ++k)
            for (std::uint32_t tx = 0; tx < lo; ++tx)
                for (std::uint32_t c = 0; c < 4; ++c)
                    e.poids4[(std::size_t(k) * lo + tx) * 4 + c] = e.ax.poids[std::size_t(tx) * e.ax.prises + k];
        e.largeur = largeur;
        e.hauteur = hauteur;
        e.lo = lo;
        e.ho = ho;
    }
    return e;
}

} // namespace

ImageYuv bgrx_vers_yuv(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur,
                       std::uint32_t hauteur, std::uint32_t lo, std::uint32_t ho)
{
    ImageYuv img;
    bgrx_vers_yuv(source, pas, largeur, hauteur, lo, ho, img);
    return img;
}

void bgrx_vers_yuv(const std::uint8_t* source, std::uint32_t pas, std::uint32_t largeur, std::uint32_t hauteur,
                   std::uint32_t lo, std::uint32_t ho, ImageYuv& img)
{
    img.largeur = lo;
    img.hauteur = ho;
    img.y.resize(std::size_t(lo) * ho);
    img.u.resize(std::size_t(lo / 2) * (ho / 2));
    img.v.resize(img.u.size());
    if (lo == 0 || ho == 0 || largeur == 0 || hauteur == 0)
        return;
    thread_local Plans haut, bas;
    haut.dimensionner(lo);
    bas.dimensionner(lo);
    if (lo == largeur && ho == hauteur) {
        // Native size: no averaging.
        for (std::uint32_t y = 0; y < ho; y += 2) {
            en_plans(source + std::size_t(y) * pas, lo, haut);
            en_plans(source + std::size_t(y + 1) * pas, lo, bas);
            luma(haut, lo, &img.y[std::size_t(y) * lo]);
            luma(bas, lo, &img.y[std::size_t(y + 1) * lo]);
            chroma(haut, bas, lo / 2, &img.u[std::size_t(y / 2) * (lo / 2)], &img.v[std::size_t(y / 2) * (lo / 2)]);
        }
        return;
    }
    const Echelle& e = echelle(largeur, hauteur, lo, ho);
    thread_local Tampons t;
    t.verticale.resize(std::size_t(largeur) * 4);
    t.prise.resize(std::size_t(lo) * 4);
    t.somme.resize(std::size_t(lo) * 4);
    // Two target rows at a time, so that chroma averages its 2x2 block.
    for (std::uint32_t ty = 0; ty < ho; ty += 2) {
        rangee(source, pas, largeur, e.ay, ty, e.ax, e.poids4, lo, t, haut);
        rangee(source, pas, largeur, e.ay, ty + 1, e.ax, e.poids4, lo, t, bas);
        luma(haut, lo, &img.y[std::size_t(ty) * lo]);
        luma(bas, lo, &img.y[std::size_t(ty + 1) * lo]);
        chroma(haut, bas, lo / 2, &img.u[std::size_t(ty / 2) * (lo / 2)], &img.v[std::size_t(ty / 2) * (lo / 2)]);
    }
}

} // namespace zizuze::capture_native
