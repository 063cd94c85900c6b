// The shapes the HLS route and the playlists agree on: segment timing and playlist text,
// the route's variant and segment names, the conversion key.
#include <gtest/gtest.h>

#include "lecteur/flux/playlist.hpp"
#include "lecteur/flux/schema.hpp"

using namespace zizuze::lecteur;

namespace {

Coupures coupures(std::vector<double> v) { return std::make_shared<const std::vector<double>>(std::move(v)); }

// The "#EXTINF" lengths of a playlist.
std::vector<std::string> durees(const std::string& playlist)
{
    std::vector<std::string> r;
    for (auto p = playlist.find("#EXTINF:"); p != std::string::npos; p = playlist.find("#EXTINF:", p + 1))
        r.push_back(playlist.substr(p + 8, playlist.find(',', p) - p - 8));
    return r;
}

} // namespace

TEST(LecteurFluxFormes, PlaylistEtDureesDesMorceaux)
{
    struct Cas {
        const char* nom;
        Coupures coupures;
        double duree;
        std::vector<std::string> attendues;
        unsigned cible;
    };
    const Cas cas[] = {
        {"0 s : un morceau de 0,1 s", nullptr, 0, {"0.100"}, 7},
        {"13 s", nullptr, 13, {"6.000", "6.000", "1.000"}, 7},
        {"12 s : pas de troisième morceau vide", nullptr, 12, {"6.000", "6.000"}, 7},
        {"liste de coupures", coupures({0, 4.5, 9.2}), 10, {"4.500", "4.700", "0.800"}, 5},
        {"dernière coupure à la fin", coupures({0, 6, 10}), 10, {"6.000", "4.000", "0.100"}, 6},
        {"liste vide : un morceau qui commence à la fin", coupures({}), 3, {"0.100"}, 1},
        {"durée non numérique", nullptr, std::nan(""), {"0.100"}, 7},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string p = playlist_hls(c.coupures, c.duree);
        EXPECT_EQ(durees(p), c.attendues);
        EXPECT_EQ(nombre_morceaux(c.coupures, c.duree), c.attendues.size());
        EXPECT_TRUE(p.starts_with("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(c.cible) +
                                  "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-SEGMENTS\n"))
            << p;
        EXPECT_TRUE(p.ends_with("\n" + std::to_string(c.attendues.size() - 1) + ".ts\n#EXT-X-ENDLIST\n")) << p;
    }
    EXPECT_EQ(playlist_hls(nullptr, 7),
              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:7\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n"
              "#EXT-X-INDEPENDENT-SEGMENTS\n#EXTINF:6.000,\n0.ts\n#EXTINF:1.000,\n1.ts\n#EXT-X-ENDLIST\n");
    // Past the list, a segment starts at the end.
    EXPECT_DOUBLE_EQ(duree_morceau(coupures({0, 4}), 5, 10), 0.1);
    EXPECT_EQ(nombre_morceaux(nullptr, 1e300), UINT64_MAX);
}

TEST(LecteurFluxFormes, VariantesNomsEtCles)
{
    struct Cas {
        const char* texte;
        bool valide;
        char lettre;
        unsigned audio;
        std::optional<std::uint64_t> image;
        const char* cle;
    };
    const Cas cas[] = {
        {"c0", true, 'c', 0, {}, "7.c0"},
        {"r1", true, 'r', 1, {}, "7.r1"},
        {"c2-i5", true, 'c', 2, 5, "7.c2-i5"},
        {"c63-i1023", true, 'c', 63, 1023, "7.c63-i1023"},
        {"c64", false, 0, 0, {}, ""},
        {"c0-i1024", false, 0, 0, {}, ""},
        {"r0-i3", false, 0, 0, {}, ""},
        {"x0", false, 0, 0, {}, ""},
        {"c", false, 0, 0, {}, ""},
        {"c-i3", false, 0, 0, {}, ""},
        {"c0-i", false, 0, 0, {}, ""},
        {"c0-i3-i4", false, 0, 0, {}, ""},
        {"c+1", false, 0, 0, {}, ""},
        {"", false, 0, 0, {}, ""},
        {"c00000000000000000000001", true, 'c', 1, {}, "7.c1"},
        {"c000000000000000000000001", false, 0, 0, {}, ""}, // 25 bytes
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        auto v = lire_variante(c.texte);
        ASSERT_EQ(v.has_value(), c.valide);
        if (!v)
            continue;
        EXPECT_EQ(v->lettre, c.lettre);
        EXPECT_EQ(v->audio, c.audio);
        EXPECT_EQ(v->image, c.image);
        EXPECT_EQ(cle_conversion("7", *v), c.cle);
    }

    using Nom = std::optional<std::optional<std::uint64_t>>;
    EXPECT_EQ(lire_nom_flux("index.m3u8"), Nom(std::optional<std::uint64_t>()));
    EXPECT_EQ(lire_nom_flux("0.ts"), Nom(0));
    EXPECT_EQ(lire_nom_flux("9999999.ts"), Nom(9999999));
    for (const char* faux : {"12345678.ts", ".ts", "-1.ts", "1.TS", "1.ts.tmp", "index.m3u", "a.ts", "1 .ts"})
        EXPECT_EQ(lire_nom_flux(faux), Nom()) << faux;
}
