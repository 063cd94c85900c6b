// SubRip times, cues read from text, shifted onto recognised speech and cut from speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mediatheque/sous_titres/repliques.hpp"
#include "mediatheque/sous_titres/temps_srt.hpp"

using namespace zizuze::mediatheque::sous_titres;

namespace {

// n cues of one second, 100 s apart from 10 s: no cue lies near another one's speech.
constexpr std::int64_t PAS = 100'000;
std::vector<Replique> grille(int n)
{
    std::vector<Replique> v;
    for (int i = 0; i < n; ++i)
        v.push_back({"r" + std::to_string(i), 10'000 + i * PAS, 10'000 + i * PAS + 1000});
    return v;
}

} // namespace

TEST(TempsSrt, Lecture)
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Cas {
        const char* texte;
        std::optional<std::uint64_t> ms;
    };
    const Cas cas[] = {
        {"1:02.5", 62'500},
        {"1:02,5", 62'500},
        {"00:00:01", 1000},
        {"00:00:01,", 1000},
        {" 01:02:03,456 ", 3'723'456},
        {"0:0:1,1234", 1123},
        {"+1:+2", 62'000},
        {"0:90", 90'000},
        {"100:00:00,000", 360'000'000},
        {"1:2:3:4", std::nullopt},
        {"5", std::nullopt},
        {":05", std::nullopt},
        {"00::05", std::nullopt},
        {"-1:05", std::nullopt},
        {"+:05", std::nullopt},
        {"1:05,x", std::nullopt},
        {"1:05,-1", std::nullopt},
        {"a:05", std::nullopt},
        {"", std::nullopt},
        {"18446744073709551616:0", std::nullopt},
        {"5124095576030431:0:0", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(temps_srt_lire(c.texte), c.ms) << c.texte;
    EXPECT_NE(temps_srt_lire("0:18446744073709551"), std::nullopt);
    EXPECT_EQ(temps_srt_lire("0:18446744073709552"), std::nullopt) << max;
}

TEST(TempsSrt, EcritureEtRetour)
{
    EXPECT_EQ(temps_srt_ecrire(0), "00:00:00,000");
    EXPECT_EQ(temps_srt_ecrire(3'723'456), "01:02:03,456");
    EXPECT_EQ(temps_srt_ecrire(360'000'001), "100:00:00,001");
    for (std::uint64_t ms : {0ull, 999ull, 59'999ull, 3'599'999ull, 86'400'123ull})
        EXPECT_EQ(temps_srt_lire(temps_srt_ecrire(ms)), ms);
}

TEST(RepliquesLire, BlocsEtReglages)
{
    const std::string lf = "1\n00:00:01,000 --> 00:00:02,500 X1:10 Y1:20\nBonjour\n\n"
                           "2\n00:00:03,000 --> 00:00:04,000\n  deux  \n lignes \n\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<Replique> attendu = {{"Bonjour", 1000, 2500}, {"deux\nlignes", 3000, 4000}};
    EXPECT_EQ(repliques_lire(lf), attendu);
    EXPECT_EQ(repliques_lire(crlf), attendu);
    EXPECT_EQ(repliques_lire("\xEF\xBB\xBF\xEF\xBB\xBF" + lf), attendu);
}

TEST(RepliquesLire, BlocsEcartesEtOrdre)
{
    const std::string srt = "WEBVTT\n\n"                               // no timing line
                            "NOTE\n00:00:09 --> 00:00:10\n\n"          // no text
                            "00:00:05 --> 00:00:04\nà l'envers\n\n"    // end before start
                            "00:00:05 --> \nsans fin\n\n"              // no end time
                            "x --> 00:00:06\nmauvais début\n\n"        // start unreadable
                            "00:00:08 --> 00:00:09\ntard\n\n"
                            "00:00:02 --> 00:00:03\npremier\n00:00:04 --> 00:00:05\nmême bloc\n\n"
                            "00:00:08 --> 00:00:08,500\négal\n";
    const std::vector<Replique> attendu = {
        {"premier\n00:00:04 --> 00:00:05\nmême bloc", 2000, 3000}, {"tard", 8000, 9000}, {"égal", 8000, 8500}};
    EXPECT_EQ(repliques_lire(srt), attendu);
    EXPECT_TRUE(repliques_lire("").empty());
}

TEST(RepliquesRecaler, SeuilsDeCorrespondance)
{
    struct Cas {
        int repliques;
        int trouvees; // segments that match a cue 2 s later
        int lointains; // segments far from every cue
        bool reussit;
    };
    const Cas cas[] = {
        {4, 4, 0, false},    // fewer than 5 offsets never re-time
        {30, 9, 21, false},  // 27 is below 30
        {30, 10, 20, true},
        {5, 5, 0, true},
        {0, 0, 5, false},
        {5, 0, 0, false},
    };
    for (const auto& c : cas) {
        std::vector<SegmentParole> segments;
        for (int i = 0; i < c.trouvees; ++i)
            segments.push_back({"x", static_cast<double>(12'000 + i * PAS) / 1000, 0});
        for (int i = 0; i < c.lointains; ++i)
            segments.push_back({"x", 10'000'000.0 + i, 0});
        auto r = repliques_recaler(grille(c.repliques), segments);
        ASSERT_EQ(r.has_value(), c.reussit) << c.repliques << " " << c.trouvees;
        if (r)
            EXPECT_EQ(r->front().debut, 12'000);
        else
            EXPECT_EQ(r.error(), "pas assez de paroles reconnues pour recaler");
    }
}

TEST(RepliquesRecaler, DecalageMedianEtBornes)
{
    // Offsets -5000 for five cues, -1000 and -3000 against a not-a-number start (0 ms),
    // and one beyond 20 s that is not kept: the median is -5000.
    std::vector<Replique> r = {{"a", 3000, 9000}, {"b", 1000, 4000}, {"c", 20'000, 21'000},
                               {"d", 30'000, 31'000}, {"e", 40'000, 41'000}, {"f", 50'000, 51'000},
                               {"g", 60'000, 61'000}, {"h", 200'000, 201'000}};
    std::vector<SegmentParole> s = {{"", 15.0, 0}, {"", 25.0, 0}, {"", 35.0, 0}, {"", 45.0, 0},
                                    {"", 55.0, 0}, {"", NAN, 0}};
    auto v = repliques_recaler(r, s);
    ASSERT_TRUE(v) << v.error();
    // b (1000–4000) ends at or below 0 and goes; a (3000–9000) becomes 0–4000.
    ASSERT_EQ(v->size(), 7u);
    EXPECT_EQ(v->at(0), (Replique{"a", 0, 4000}));
    EXPECT_EQ(v->at(1), (Replique{"c", 15'000, 16'000}));

    // Every cue shifted out of the video.
    std::vector<Replique> tot;
    std::vector<SegmentParole> avant;
    for (int i = 0; i < 6; ++i) {
        tot.push_back({"t", 5000 + i, 5100 + i});
        avant.push_back({"", -0.5, 0});
    }
    auto vide = repliques_recaler(tot, avant);
    ASSERT_FALSE(vide);
    EXPECT_EQ(vide.error(), "aucune parole reconnue");
}

TEST(RepliquesRecaler, EgaliteAuPremierSegment)
{
    // Two references equally near: the earlier one in segment order gives the offset.
    std::vector<Replique> r = grille(5);
    std::vector<SegmentParole> s;
    for (int i = 0; i < 5; ++i) {
        s.push_back({"", static_cast<double>(11'000 + i * PAS) / 1000, 0});
        s.push_back({"", static_cast<double>(9'000 + i * PAS) / 1000, 0});
    }
    auto v = repliques_recaler(r, s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->front().debut, 11'000);
}

TEST(RepliquesRecaler, CommeLaRechercheExhaustive)
{
    // Starts on a coarse grid, so that equal distances and repeated references abound; the
    // shift must be the one a plain scan of every segment gives.
    std::uint32_t graine = 12345;
    auto hasard = [&](std::uint32_t n) {
        graine = graine * 1'103'515'245u + 12'345u;
        return (graine >> 8) % n;
    };
    for (int essai = 0; essai < 300; ++essai) {
        std::vector<Replique> r;
        std::vector<SegmentParole> s;
        for (std::uint32_t i = 0, n = 5 + hasard(20); i < n; ++i) {
            const std::int64_t debut = static_cast<std::int64_t>(hasard(40)) * 1000;
            r.push_back({"r", debut, debut + 500});
        }
        for (std::uint32_t i = 0, n = 5 + hasard(20); i < n; ++i)
            s.push_back({"", static_cast<double>(hasard(40)) - 0.5 * hasard(2), 0});
        std::vector<std::int64_t> gardes;
        auto triees = r;
        std::stable_sort(triees.begin(), triees.end(), [](const auto& a, const auto& b) { return a.debut < b.debut; });
        for (const auto& c : triees) {
            std::int64_t meilleur = static_cast<std::int64_t>(s[0].debut * 1000) - c.debut;
            for (const auto& x : s) {
                const std::int64_t d = static_cast<std::int64_t>(x.debut * 1000) - c.debut;
                if (std::llabs(d) < std::llabs(meilleur))
                    meilleur = d;
            }
            if (std::llabs(meilleur) <= DECALAGE_MAX_MS)
                gardes.push_back(meilleur);
        }
        auto v = repliques_recaler(r, s);
        if (gardes.size() < 5 || 3 * gardes.size() < std::min(r.size(), s.size())) {
            EXPECT_FALSE(v);
            continue;
        }
        std::sort(gardes.begin(), gardes.end());
        const std::int64_t decalage = gardes[gardes.size() / 2];
        const auto premiere = std::find_if(triees.begin(), triees.end(), [&](const auto& c) { return c.fin + decalage >= 1; });
        if (premiere == triees.end()) {
            EXPECT_FALSE(v) << essai;
            continue;
        }
        ASSERT_TRUE(v) << essai;
        EXPECT_EQ(v->front().fin, premiere->fin + decalage) << essai;
    }
}

TEST(RepliquesParole, Durees)
{
    struct Cas {
        SegmentParole segment;
        std::vector<Replique> attendu;
    };
    const Cas cas[] = {
        {{"Bonjour", 10.0, 10.2}, {{"Bonjour", 10'000, 10'700}}},
        {{"deux mots", 0.0, 60.0}, {{"deux mots", 0, 7000}}},
        {{"  ", 0.0, 1.0}, {}},
        {{"vide", 2.0, 2.0}, {}},
        {{"négatif", -1.0, 2.0}, {}},
        {{"nan", NAN, 2.0}, {}},
    };
    for (const auto& c : cas) {
        auto r = repliques_depuis_paroles(std::span(&c.segment, 1));
        if (c.attendu.empty()) {
            ASSERT_FALSE(r) << c.segment.texte;
            EXPECT_EQ(r.error(), "aucune parole reconnue");
        } else {
            ASSERT_TRUE(r) << c.segment.texte;
            EXPECT_EQ(*r, c.attendu) << c.segment.texte;
        }
    }
}

TEST(RepliquesParole, LignesEtPartage)
{
    // 42 characters fit a line, 43 do not; words are never cut; lines go two by two.
    const std::string a(20, 'a'), b(21, 'b'), c(20, 'c'), d(22, 'd'), e(50, 'e');
    SegmentParole s{a + " " + b + "\t" + c + "\u00A0" + d + " " + e, 100.0, 110.0};
    auto r = repliques_depuis_paroles(std::span(&s, 1));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->at(0).texte, a + " " + b + "\n" + c);
    EXPECT_EQ(r->at(1).texte, d + "\n" + e);
    // 63 and 73 characters of 136 over 10 s: 4632 ms then 5367, without gaps.
    EXPECT_EQ(r->at(0).debut, 100'000);
    EXPECT_EQ(r->at(0).fin, 104'632);
    EXPECT_EQ(r->at(1).debut, 104'632);
    EXPECT_EQ(r->at(1).fin, 109'999); // 104632 + 5367, below the segment's end

    // Accented characters count once.
    SegmentParole accents{std::string(21, 'x') + " " + "éééééééééééééééééééé", 0.0, 1.0};
    auto ra = repliques_depuis_paroles(std::span(&accents, 1));
    ASSERT_TRUE(ra);
    EXPECT_EQ(ra->front().texte.find('\n'), std::string::npos);
}

TEST(RepliquesParole, ChevauchementsCoupes)
{
    const std::vector<SegmentParole> s = {{"plus tard", 5.0, 6.0}, {"premier", 4.0, 9.0}, {"même départ", 5.0, 5.5}};
    auto r = repliques_depuis_paroles(s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ(r->at(0), (Replique{"premier", 4000, 5000}));
    // Same start as the next one: cut at its own start plus 1 ms.
    EXPECT_EQ(r->at(1), (Replique{"plus tard", 5000, 5001}));
    EXPECT_EQ(r->at(2), (Replique{"même départ", 5000, 5700}));
}

TEST(SrtEcrire, FormeEtRelecture)
{
    const std::vector<Replique> r = {{" un ", 0, 1500}, {"deux\ntrois", 3'723'456, 3'724'000}};
    const std::string srt = srt_ecrire(r);
    EXPECT_EQ(srt, "1\n00:00:00,000 --> 00:00:01,500\nun\n\n2\n01:02:03,456 --> 01:02:04,000\ndeux\ntrois\n\n");
    EXPECT_EQ(repliques_lire(srt), (std::vector<Replique>{{"un", 0, 1500}, {"deux\ntrois", 3'723'456, 3'724'000}}));
}
