#include "capture_native/paquets.hpp"

#include <algorithm>

namespace zizuze::capture_native {

void ajouter_u16(Octets& o, std::uint16_t v)
{
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ajouter_u32(Octets& o, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ajouter_u64(Octets& o, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Octets encadrer_paquet(std::uint8_t type, std::span<const std::uint8_t> charge)
{
    Octets o;
    o.reserve(5 + charge.size());
    o.push_back(type);
    ajouter_u32(o, static_cast<std::uint32_t>(charge.size()));
    o.insert(o.end(), charge.begin(), charge.end());
    return o;
}

Octets paquet_video(std::uint8_t cle, std::uint32_t seq, std::uint64_t pts, std::uint32_t latence,
                    std::span<const std::uint8_t> donnees)
{
    // Built in place: frames are large and copied once.
    Octets o;
    o.reserve(5 + 17 + donnees.size());
    o.push_back(PAQUET_VIDEO);
    ajouter_u32(o, static_cast<std::uint32_t>(17 + donnees.size()));
    o.push_back(cle);
    ajouter_u32(o, seq);
    ajouter_u64(o, pts);
    ajouter_u32(o, latence);
    o.insert(o.end(), donnees.begin(), donnees.end());
    return o;
}

Octets paquet_position(std::int32_t x, std::int32_t y, bool dedans)
{
    Octets c;
    ajouter_u32(c, static_cast<std::uint32_t>(x));
    ajouter_u32(c, static_cast<std::uint32_t>(y));
    c.push_back(dedans ? 1 : 0);
    return encadrer_paquet(PAQUET_POSITION, c);
}

Octets paquet_curseur(std::uint16_t largeur, std::uint16_t hauteur, std::uint16_t point_x, std::uint16_t point_y,
                      std::span<const std::uint8_t> rgba)
{
    Octets c;
    c.reserve(8 + rgba.size());
    ajouter_u16(c, largeur);
    ajouter_u16(c, hauteur);
    ajouter_u16(c, point_x);
    ajouter_u16(c, point_y);
    c.insert(c.end(), rgba.begin(), rgba.end());
    return encadrer_paquet(PAQUET_CURSEUR, c);
}

Octets paquet_heure_lecture(std::uint64_t us)
{
    Octets c;
    ajouter_u64(c, us);
    return encadrer_paquet(PAQUET_HEURE_LECTURE, c);
}

std::optional<Octets> avcc_vers_annexe_b(std::span<const std::uint8_t> entree)
{
    Octets o;
    o.reserve(entree.size() + 16);
    std::size_t i = 0;
    while (i < entree.size()) {
        if (entree.size() - i < 4)
            return std::nullopt;
        std::size_t n = (std::size_t(entree[i]) << 24) | (std::size_t(entree[i + 1]) << 16) |
                        (std::size_t(entree[i + 2]) << 8) | std::size_t(entree[i + 3]);
        i += 4;
        if (n > entree.size() - i)
            return std::nullopt;
        static constexpr std::uint8_t CODE[] = {0, 0, 0, 1};
        o.insert(o.end(), std::begin(CODE), std::end(CODE));
        o.insert(o.end(), entree.begin() + static_cast<std::ptrdiff_t>(i),
                 entree.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return o;
}

std::vector<std::uint8_t> types_nal(std::span<const std::uint8_t> d)
{
    std::vector<std::uint8_t> t;
    std::size_t j = 0;
    while (j + 3 <= d.size()) {
        if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1) {
            if (j + 3 < d.size())
                t.push_back(d[j + 3] & 0x1F);
            j += 3;
        } else {
            ++j;
        }
    }
    return t;
}

bool contient_idr(std::span<const std::uint8_t> d)
{
    auto t = types_nal(d);
    return std::ranges::find(t, 5) != t.end();
}

bool contient_sps(std::span<const std::uint8_t> d)
{
    auto t = types_nal(d);
    return std::ranges::find(t, 7) != t.end();
}

} // namespace zizuze::capture_native
