#include "lecteur/flux/playlist.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "lecteur/arguments.hpp"

namespace zizuze::lecteur {

std::uint64_t nombre_morceaux(const Coupures& coupures, double duree_s)
{
    if (coupures)
        return std::max<std::uint64_t>(coupures->size(), 1);
    const double n = std::ceil(duree_s / SECONDES_MORCEAU);
    if (!(n >= 1)) // below one, and NaN
        return 1;
    if (n >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(n);
}

double duree_morceau(const Coupures& coupures, std::uint64_t i, double duree_s)
{
    double debut = 0;
    double fin = 0;
    if (coupures) {
        const auto& c = *coupures;
        debut = i < c.size() ? c[i] : duree_s;
        fin = i + 1 < c.size() ? c[i + 1] : duree_s;
    } else {
        const std::uint64_t n = nombre_morceaux(coupures, duree_s);
        debut = static_cast<double>(i) * SECONDES_MORCEAU;
        fin = i + 1 < n ? static_cast<double>(i + 1) * SECONDES_MORCEAU : duree_s;
    }
    // fmax: a NaN end still gives the floor.
    return std::fmax(fin - debut, 0.1);
}

std::string playlist_hls(const Coupures& coupures, double duree_s)
{
    const std::uint64_t n = nombre_morceaux(coupures, duree_s);
    std::uint64_t cible = 7;
    if (coupures) {
        double plus_long = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            const double d = duree_morceau(coupures, i, duree_s);
            if (!std::isnan(d) && d > plus_long)
                plus_long = d;
        }
        const double c = std::ceil(plus_long);
        cible = c >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                    ? std::numeric_limits<std::uint64_t>::max()
                    : static_cast<std::uint64_t>(c);
    }
    std::string texte = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:{}\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                    "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-SEGMENTS\n",
                                    cible);
    auto sortie = std::back_inserter(texte);
    for (std::uint64_t i = 0; i < n; ++i)
        fmt::format_to(sortie, "#EXTINF:{:.3f},\n{}.ts\n", duree_morceau(coupures, i, duree_s), i);
    texte += "#EXT-X-ENDLIST\n";
    return texte;
}

} // namespace zizuze::lecteur
