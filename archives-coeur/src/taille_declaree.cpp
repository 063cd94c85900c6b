#include "archives_coeur/taille_declaree.hpp"

#include <zstd.h>

#include <algorithm>
#include <vector>

namespace zizuze::archives {
namespace {

std::uint32_t le32_declare(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The last `n` bytes of the stream (fewer when it is shorter), or nothing on a read failure.
std::optional<std::vector<std::uint8_t>> lire_fin(Flux& flux, std::uint64_t taille, std::uint64_t n) {
    n = std::min(n, taille);
    if (!flux.positionner(Origine::Debut, static_cast<std::int64_t>(taille - n))) return std::nullopt;
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(n));
    auto lu = flux.lire_plein(octets);
    if (!lu || *lu != octets.size()) return std::nullopt;
    return octets;
}

// One xz variable-length integer (at most 9 bytes); advances `pos`.
std::optional<std::uint64_t> entier_xz(std::span<const std::uint8_t> o, std::size_t& pos) {
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (pos >= o.size()) return std::nullopt;
        std::uint8_t b = o[pos++];
        v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return (i > 0 && b == 0) ? std::nullopt : std::optional(v);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> taille_index_xz(std::span<const std::uint8_t> fin) {
    // Stream padding: zero bytes in groups of four after the last stream.
    std::size_t n = fin.size();
    while (n >= 4 && fin[n - 1] == 0 && fin[n - 2] == 0 && fin[n - 3] == 0 && fin[n - 4] == 0) n -= 4;
    if (n < 12) return std::nullopt;
    const std::uint8_t* pied = fin.data() + n - 12;
    if (pied[10] != 'Y' || pied[11] != 'Z') return std::nullopt;
    const std::uint64_t taille_index = (static_cast<std::uint64_t>(le32_declare(pied + 4)) + 1) * 4;
    if (taille_index > n - 12) return std::nullopt;
    std::span<const std::uint8_t> index = fin.subspan(n - 12 - taille_index, taille_index);
    if (index[0] != 0) return std::nullopt;
    std::size_t pos = 1;
    auto nombre = entier_xz(index, pos);
    // Each record takes at least two bytes: a count beyond that is a lie.
    if (!nombre || *nombre > index.size() / 2) return std::nullopt;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < *nombre; ++i) {
        auto compresse = entier_xz(index, pos);
        auto taille = entier_xz(index, pos);
        if (!compresse || !taille) return std::nullopt;
        total = total + *taille < total ? UINT64_MAX : total + *taille;
    }
    return total;
}

std::optional<std::uint64_t> taille_declaree_flux(Flux& flux, std::uint64_t taille, FormatArchive format) {
    std::optional<std::uint64_t> r;
    switch (format) {
    case FormatArchive::Tar: r = taille; break;
    case FormatArchive::TarGz:
        // The size modulo 4 GiB of the last member only: a hint, which writing checks anyway.
        if (taille >= 18)
            if (auto fin = lire_fin(flux, taille, 4)) r = le32_declare(fin->data());
        break;
    case FormatArchive::TarXz:
        if (auto fin = lire_fin(flux, taille, 1U << 20)) r = taille_index_xz(*fin);
        break;
    case FormatArchive::TarZst: {
        std::uint8_t tete[18];  // the largest frame header
        if (flux.positionner(Origine::Debut, 0)) {
            auto lu = flux.lire_plein(tete);
            if (lu) {
                unsigned long long t = ZSTD_getFrameContentSize(tete, *lu);
                if (t != ZSTD_CONTENTSIZE_UNKNOWN && t != ZSTD_CONTENTSIZE_ERROR) r = t;
            }
        }
        break;
    }
    default: break;
    }
    (void)flux.positionner(Origine::Debut, 0);
    if (r == 0) r.reset();
    return r;
}

} // namespace zizuze::archives
