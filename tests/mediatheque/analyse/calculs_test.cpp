// The pass's pure rules: fingerprints and their comparison, the choice among candidates,
// chapter titles, ASS effect tags, subtitle formats, black-frame lines and episode markers.
#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/analyse/effets_ass.hpp"
#include "mediatheque/analyse/empreintes.hpp"
#include "mediatheque/analyse/reperes_etape.hpp"
#include "mediatheque/analyse/sonde_etape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zizuze::mediatheque::analyse {
namespace {

std::vector<std::int16_t> bruit(std::size_t n, unsigned graine)
{
    std::mt19937 g(graine);
    std::uniform_int_distribution<int> d(-12000, 12000);
    std::vector<std::int16_t> v(n);
    for (auto& x : v)
        x = static_cast<std::int16_t>(d(g));
    return v;
}

// Unique noise, then `commun` seconds of a shared noise, then unique noise again.
std::vector<std::int16_t> avec_passage(double avant, double commun, double apres, unsigned graine)
{
    auto a = bruit(static_cast<std::size_t>(avant * 8000), graine);
    const auto c = bruit(static_cast<std::size_t>(commun * 8000), 7);
    const auto b = bruit(static_cast<std::size_t>(apres * 8000), graine + 1000);
    a.insert(a.end(), c.begin(), c.end());
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Empreintes, LongueursEtTempsDuPremierMot)
{
    const auto court = empreinte_audio(bruit(2047, 1), 5.0);
    EXPECT_TRUE(court.mots.empty());
    EXPECT_DOUBLE_EQ(court.debut, 5.0);
    for (std::size_t n : {2048u, 2303u}) {
        const auto e = empreinte_audio(bruit(n, 1), 5.0);
        EXPECT_TRUE(e.mots.empty()) << n;
        EXPECT_DOUBLE_EQ(e.debut, 5.032) << n;
    }
    const auto deux = empreinte_audio(bruit(2304, 1), 0);
    EXPECT_EQ(deux.mots.size(), 1u);
    EXPECT_DOUBLE_EQ(deux.pas, 0.032);
}

TEST(Empreintes, UneEmpreinteSeRetrouveEntiereEnElleMeme)
{
    const auto e = empreinte_audio(bruit(20 * 8000, 3), 10.0);
    const auto p = empreintes_comparer(e, e);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->score, 1.0);
    EXPECT_NEAR(p->debut_a, 10.032, 1e-9);
    EXPECT_NEAR(p->fin_a, 10.032 + static_cast<double>(e.mots.size()) * 0.032, 1e-9);
    EXPECT_NEAR(p->debut_b, p->debut_a, 1e-9);
}

TEST(Empreintes, PassageCommunADesDecalagesDifferents)
{
    // The shared 40 s lie at 10 s in one stretch and at 23 s in the other.
    const auto a = empreinte_audio(avec_passage(10, 40, 30, 11), 0);
    const auto b = empreinte_audio(avec_passage(23, 40, 17, 12), 0);
    const auto p = empreintes_comparer(a, b);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->debut_a, 10, 1.0);
    EXPECT_NEAR(p->fin_a, 50, 1.0);
    EXPECT_NEAR(p->debut_b, 23, 1.0);
    EXPECT_NEAR(p->fin_b, 63, 1.0);
    EXPECT_GE(p->score, 0.9);
}

TEST(Empreintes, QuatorzeSecondesCommunesNeSuffisentPas)
{
    const auto a = empreinte_audio(avec_passage(10, 14, 20, 21), 0);
    const auto b = empreinte_audio(avec_passage(5, 14, 25, 22), 0);
    EXPECT_FALSE(empreintes_comparer(a, b));
    // Nothing shared at all, or a stretch shorter than 15 s.
    EXPECT_FALSE(empreintes_comparer(empreinte_audio(bruit(60 * 8000, 1), 0), empreinte_audio(bruit(60 * 8000, 2), 0)));
    const auto courte = empreinte_audio(bruit(14 * 8000, 1), 0);
    EXPECT_FALSE(empreintes_comparer(courte, courte));
}

TEST(Empreintes, ConsensusTable)
{
    const double nan = std::nan("");
    struct Cas {
        std::vector<Passage> candidats;
        std::optional<PassageRetenu> attendu;
    };
    const std::vector<Cas> cas{
        {{}, std::nullopt},
        {{{10, 100, 0.7}, {11, 101, 0.9}, {50, 150, 1.0}}, PassageRetenu{11, 101, 2, 0.9}},
        {{{nan, 100, 1}, {nan, nan, 1}}, std::nullopt},
        {{{nan, 100, 1}, {20, 40, 0.5}}, PassageRetenu{20, 40, 1, 0.5}},
        // Equal groups: the first found wins; a NaN score is ignored.
        {{{0, 30, nan}, {100, 130, 0.8}, {1, 31, 0.6}, {101, 131, 0.9}}, PassageRetenu{1, 31, 2, 0.6}},
        {{{0, 30, 0.5}, {2, 32, 0.5}, {4, 34, 0.5}}, PassageRetenu{2, 32, 3, 0.5}},
    };
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const auto r = reperes_consensus(cas[i].candidats);
        ASSERT_EQ(r.has_value(), cas[i].attendu.has_value()) << i;
        if (!r)
            continue;
        EXPECT_DOUBLE_EQ(r->debut, cas[i].attendu->debut) << i;
        EXPECT_DOUBLE_EQ(r->fin, cas[i].attendu->fin) << i;
        EXPECT_EQ(r->nombre, cas[i].attendu->nombre) << i;
        EXPECT_DOUBLE_EQ(r->score, cas[i].attendu->score) << i;
    }
}

std::vector<mediatheque::Chapitre> chapitres(std::initializer_list<std::pair<double, const char*>> l)
{
    std::vector<mediatheque::Chapitre> r;
    for (const auto& [t, titre] : l)
        r.push_back({t, titre ? std::optional<std::string>(titre) : std::nullopt});
    return r;
}

TEST(Chapitres, NormalisationEtListes)
{
    EXPECT_EQ(titre_chapitre_normaliser("Générique d'ouverture"), "generique d ouverture");
    EXPECT_EQ(titre_chapitre_normaliser("  Opening Credits!  "), "opening credits");
    // Only Latin-1 accents are folded; other letters stay as they are.
    EXPECT_EQ(titre_chapitre_normaliser("Ωμέγα--2"), "ωμέγα 2");
    EXPECT_TRUE(titre_chapitre_dans_liste("Opening Credits", ListeChapitres::intro));
    EXPECT_FALSE(titre_chapitre_dans_liste("Opening Credits", ListeChapitres::generique));
    EXPECT_TRUE(titre_chapitre_dans_liste("Credits part 2", ListeChapitres::generique));
    EXPECT_TRUE(titre_chapitre_dans_liste("ABSPANN", ListeChapitres::generique));
}

TEST(Chapitres, ReperesTable)
{
    struct Cas {
        const char* nom;
        std::vector<mediatheque::Chapitre> chapitres;
        double duree;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> intro;
        std::optional<std::uint32_t> generique;
    };
    using P = std::pair<std::uint32_t, std::uint32_t>;
    const std::vector<Cas> cas{
        {"classique", chapitres({{0, "Intro"}, {90, "Épisode"}, {1300, "Générique de fin"}}), 1400, P{0, 90}, 1300},
        {"generique tot", chapitres({{0, nullptr}, {60, "Générique"}, {150, "Suite"}}), 2400, P{60, 150}, std::nullopt},
        {"generique tard", chapitres({{0, "Début"}, {2200, "Générique"}}), 2400, std::nullopt, 2200},
        {"generique au milieu", chapitres({{0, "Début"}, {1000, "Générique"}, {1100, "Fin de partie"}}), 2400, std::nullopt,
         std::nullopt},
        {"intro 7.9 s", chapitres({{0, "Intro"}, {7.9, "Suite"}}), 1000, std::nullopt, std::nullopt},
        {"intro 8 s", chapitres({{0, "Intro"}, {8, "Suite"}}), 1000, P{0, 8}, std::nullopt},
        {"intro 360 s", chapitres({{0, "OP"}, {360, "Suite"}}), 1000, P{0, 360}, std::nullopt},
        {"intro 361 s", chapitres({{0, "OP"}, {361, "Suite"}}), 1000, std::nullopt, std::nullopt},
        {"intro a 40 %", chapitres({{400, "Intro"}, {420, "Suite"}}), 1000, std::nullopt, std::nullopt},
        {"credits a 60 %", chapitres({{0, "A"}, {600, "Credits"}}), 1000, std::nullopt, 600},
        {"deux generiques", chapitres({{0, "A"}, {620, "End Credits"}, {800, "Outro"}}), 1000, std::nullopt, 620},
        {"generique tot ignore", chapitres({{0, "A"}, {300, "Credits"}, {700, "Ending"}}), 1000, std::nullopt, 700},
        {"intro en dernier", chapitres({{0, "A"}, {100, "Intro"}}), 300, P{100, 300}, std::nullopt},
        {"titres inconnus", chapitres({{0, "A"}, {300, "B"}}), 1000, std::nullopt, std::nullopt},
        {"duree nulle", chapitres({{0, "Intro"}, {90, "B"}}), 0, std::nullopt, std::nullopt},
        {"arrondi", chapitres({{0.5, "Intro"}, {30.49, "B"}, {700.5, "Fin"}}), 1000, P{1, 30}, 701},
    };
    for (const auto& c : cas) {
        const auto r = reperes_depuis_chapitres(c.chapitres, c.duree);
        ASSERT_EQ(r.has_value(), c.intro || c.generique) << c.nom;
        if (!r)
            continue;
        EXPECT_EQ(r->intro, c.intro) << c.nom;
        EXPECT_EQ(r->generique, c.generique) << c.nom;
        EXPECT_EQ(r->source, "chapitres");
        EXPECT_EQ(r->confiance, 100);
    }
    EXPECT_FALSE(reperes_depuis_chapitres({}, 100.0));
    EXPECT_FALSE(reperes_depuis_chapitres(chapitres({{0, "Intro"}, {90, "B"}}), std::nullopt));
}

TEST(Chapitres, ReperesDuCatalogueTable)
{
    using P = std::pair<std::uint32_t, std::uint32_t>;
    const auto reperes = [](std::optional<P> intro, std::optional<std::uint32_t> generique, const char* source,
                            std::uint8_t confiance) {
        mediatheque::Reperes r;
        r.intro = intro;
        r.generique = generique;
        r.source = source;
        r.confiance = confiance;
        return r;
    };
    using O = std::optional<mediatheque::Reperes>;
    struct Cas {
        const char* nom;
        O chapitres;
        O calcules;
        O attendu;
    };
    const auto chap_intro = reperes(P{0, 60}, std::nullopt, "chapitres", 100);
    const auto chap_tout = reperes(P{0, 60}, 540, "chapitres", 100);
    const auto calc_92 = reperes(P{5, 70}, 530, "empreinte", 92);
    const auto calc_89 = reperes(P{5, 70}, 530, "empreinte", 89);
    const auto calc_vide = reperes(std::nullopt, std::nullopt, "empreinte", 95);
    const std::vector<Cas> cas{
        {"chapitres seuls", chap_tout, std::nullopt, chap_tout},
        {"calcules seuls", std::nullopt, calc_92, calc_92},
        {"calcules trop peu surs", std::nullopt, calc_89, std::nullopt},
        {"chapitres et calcules peu surs", chap_intro, calc_89, chap_intro},
        {"chapitres et calcules vides", chap_intro, calc_vide, chap_intro},
        {"chapitres complets l'emportent", chap_tout, calc_92, chap_tout},
        {"generique complete", chap_intro, calc_92, reperes(P{0, 60}, 530, "chapitres", 92)},
        {"rien", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(reperes_pour_catalogue(c.chapitres, c.calcules), c.attendu) << c.nom;
}

TEST(EffetsAss, BlocsEtLignes)
{
    struct Cas {
        const char* ligne;
        bool effets;
    };
    const Cas cas[] = {
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fad(200,300)}Bonjour", true},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\i1}Bonjour", false},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\K20}Bon{\\K30}jour", true},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\i1\\k}Bonjour", false},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\p0}Bonjour", false},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0 l 10 10", true},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\kf45}Bonjour", true},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,20)}Bonjour", false},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\an8}Bon, {\\FRX30}jour", true},
        {"Dialogue: 0,0:00:00.00,0:00:02.00,{\\fad(1,1)},,0,0,0,,Bonjour", false}, // a brace before the text
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,Bonjour {\\move(1,2,3,4)", false}, // block never closed
        {"Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,{\\t(0,1,\\fs20)}", false},           // nine fields only
        {"Comment: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fad(1,1)}x", false},
        {"   Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\clip(0,0,5,5)}x", true},
    };
    for (const auto& c : cas)
        EXPECT_EQ(script_ass_a_effets(std::string("[Events]\n") + c.ligne + "\r\n"), c.effets) << c.ligne;
}

TEST(Sonde, FormatsDesSousTitres)
{
    const std::pair<const char*, const char*> cas[] = {
        {"subrip", "srt"},      {"text", "srt"},   {"hdmv_pgs_subtitle", "pgs"},
        {"dvd_subtitle", "vobsub"}, {"dvb_subtitle", "dvb"}, {"ass", "ass"},
        {"eia-608.x", "eia608x"}, {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"}, {"", ""},
    };
    for (const auto& [codec, format] : cas)
        EXPECT_EQ(format_sous_titre(codec), format) << codec;
}

TEST(Sonde, EntreesASonder)
{
    mediatheque::Entree e;
    EXPECT_TRUE(entree_a_sonder(e));
    e.sonde_echec = true;
    EXPECT_FALSE(entree_a_sonder(e));
    e.sonde_echec = false;
    e.sonde = mediatheque::SondeEnregistree{};
    e.sonde->version = 2;
    e.sonde->video = mediatheque::VideoEnregistree{};
    EXPECT_FALSE(entree_a_sonder(e));
    e.sonde->version = 1;
    EXPECT_TRUE(entree_a_sonder(e));
    e.sonde->version = 2;
    e.sonde->audio.resize(2);
    EXPECT_TRUE(entree_a_sonder(e));
    e.sonde->audio[1].codec = "aac";
    EXPECT_FALSE(entree_a_sonder(e));
    e.sonde->integres.resize(1);
    EXPECT_TRUE(entree_a_sonder(e));
}

TEST(Reperes, NombreApresCle)
{
    EXPECT_EQ(nombre_apres_cle("[blackdetect @ 0x1] black_start:1150 black_end:1300 black_duration:150", "black_end:"),
              1300.0);
    EXPECT_EQ(nombre_apres_cle("black_start: \u00a012.5\tx", "black_start:"), 12.5);
    EXPECT_FALSE(nombre_apres_cle("black_start:", "black_start:"));
    EXPECT_FALSE(nombre_apres_cle("black_start:abc", "black_start:"));
    EXPECT_FALSE(nombre_apres_cle("black_start:12x", "black_start:"));
    EXPECT_FALSE(nombre_apres_cle("rien", "black_start:"));
}

std::string noirs(std::initializer_list<std::pair<double, double>> l)
{
    std::string s = "frame=1\n";
    for (const auto& [a, b] : l)
        s += "[blackdetect @ 0x55] black_start:" + std::to_string(a) + " black_end:" + std::to_string(b) +
             " black_duration:" + std::to_string(b - a) + "\n";
    return s;
}

TEST(Reperes, GeneriqueParNoirTable)
{
    struct Cas {
        const char* nom;
        std::string erreurs;
        double duree;
        std::optional<double> chapitre;
        std::optional<std::uint32_t> generique;
        std::uint8_t confiance;
    };
    const std::vector<Cas> cas{
        {"fini trop tot", noirs({{1500, 1560}, {1564, 1620}}), 2000, std::nullopt, std::nullopt, 0},
        {"120 s a 80 % jusqu'a la fin", noirs({{1880, 1940}, {1944, 1980}, {1988, 2000}}), 2000, std::nullopt, 1880, 90},
        {"avec chapitre", noirs({{1880, 1940}, {1944, 1980}, {1988, 2000}}), 2000, 1890.0, 1880, 96},
        {"70 % sur 100 s", noirs({{1900, 1935}, {1940, 1975}}), 1975, std::nullopt, std::nullopt, 0},
        {"70 % sur 100 s et chapitre", noirs({{1900, 1935}, {1940, 1975}}), 1975, 1905.0, std::nullopt, 0},
        {"9 s d'ecart", noirs({{1700, 1760}, {1769, 1800}}), 1800, std::nullopt, std::nullopt, 0},
        {"8 s d'ecart", noirs({{1700, 1760}, {1768, 1800}}), 1800, std::nullopt, 1700, 90},
        {"trop tot", noirs({{1000, 1200}}), 1800, std::nullopt, std::nullopt, 0},
        {"film entier noir a la fin", noirs({{1150, 1300}}), 1300, std::nullopt, 1150, 90},
        {"lignes illisibles", "black_start:x black_end:1\nblack_start:5 black_end:2\n", 1300, std::nullopt,
         std::nullopt, 0},
    };
    for (const auto& c : cas) {
        const auto r = generique_par_noir(c.erreurs, c.duree, c.chapitre);
        ASSERT_EQ(r.has_value(), c.generique.has_value()) << c.nom;
        if (!r)
            continue;
        EXPECT_EQ(r->generique, c.generique) << c.nom;
        EXPECT_EQ(r->confiance, c.confiance) << c.nom;
        EXPECT_EQ(r->source, "ffmpeg");
        EXPECT_FALSE(r->intro);
    }
}

TEST(Reperes, SaisonsAReperer)
{
    const std::map<std::string, std::string> medias{{"a", "V/s/1.mkv"}, {"b", "V/s/2.mkv"}, {"c", "V/s/3.mkv"}};
    std::map<std::string, mediatheque::Entree> videos{{"V/s/1.mkv", {}}, {"V/s/2.mkv", {}}, {"V/s/3.mkv", {}}};
    for (auto& [k, e] : videos)
        e.reperes = mediatheque::ReperesCalcules{1, std::nullopt};
    const std::vector<std::string> saison{"a", "x", "b", "c"};
    EXPECT_TRUE(saisons_a_reperer(saison, medias, videos).empty());
    videos["V/s/2.mkv"].reperes->version = 0;
    EXPECT_EQ(saisons_a_reperer(saison, medias, videos), (std::vector<std::string>{"V/s/1.mkv", "V/s/2.mkv", "V/s/3.mkv"}));
}

TEST(Reperes, EpisodesSansEmpreinteNiDureeUtile)
{
    // One episode, or episodes without fingerprints: nothing, yet one answer per episode.
    const std::vector<EpisodeEcoute> seul{{std::nullopt, std::nullopt, 100}};
    const auto r = saison_reperes(seul);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r[0]);
    // Three episodes sharing a start and an end: intro and credits, confidence 95.
    std::vector<EpisodeEcoute> eps;
    for (unsigned i = 0; i < 3; ++i) {
        EpisodeEcoute e;
        e.duree_s = 180;
        e.debut = empreinte_audio(avec_passage(5.0 + 7 * i, 40, 45.0 - 7 * i, 100 + i), 0);
        e.fin = empreinte_audio(avec_passage(50, 40, 0, 200 + i), 90);
        eps.push_back(std::move(e));
    }
    const auto s = saison_reperes(eps);
    for (unsigned i = 0; i < 3; ++i) {
        ASSERT_TRUE(s[i]) << i;
        ASSERT_TRUE(s[i]->intro) << i;
        EXPECT_NEAR(s[i]->intro->first, 5.0 + 7 * i, 1) << i;
        EXPECT_NEAR(s[i]->intro->second, 45.0 + 7 * i, 1) << i;
        EXPECT_NEAR(*s[i]->generique, 140, 1) << i;
        EXPECT_EQ(s[i]->source, "empreinte");
        EXPECT_EQ(s[i]->confiance, 95);
    }
}

} // namespace
} // namespace zizuze::mediatheque::analyse
