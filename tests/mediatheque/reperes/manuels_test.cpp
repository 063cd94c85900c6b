// Markers set by hand: the body's checks, one episode or its whole season moved by the
// difference of their computed markers, clearing, the cap, and the saved settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "mediatheque/reperes/manuels.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mediatheque::reperes;
using json = nlohmann::json;
using mediatheque::Entree;
using mediatheque::Reperes;

namespace {

std::string id(char c)
{
    return std::string(32, c);
}

// Ids that sort before every letter id: "0000…0000", "0000…0001"...
std::string fmt_id(int i)
{
    std::string n = std::to_string(i);
    return std::string(32 - n.size(), '0') + n;
}

Reperes calcules(std::optional<std::pair<std::uint32_t, std::uint32_t>> intro, std::optional<std::uint32_t> generique)
{
    Reperes r;
    r.intro = intro;
    r.generique = generique;
    r.source = "empreinte";
    r.confiance = 95;
    return r;
}

// A season of four episodes: a (edited), b (intro 30 s later, credits 20 s earlier), c (no
// markers, no probe), d (chapters only); and a film without a probe.
struct Bibliotheque {
    test::EnvironnementIsole env;
    mediatheque::ContexteMediatheque contexte{env.donnees() / "zizuze"};

    Bibliotheque()
    {
        auto g = contexte.etat.verrouiller();
        g->charge = true;
        auto cat = std::make_shared<mediatheque::CatalogueConstruit>();
        auto entree = [&](char c, std::optional<double> duree, std::optional<Reperes> r) {
            Entree e;
            e.media = id(c);
            if (duree) {
                e.sonde = mediatheque::SondeEnregistree{};
                e.sonde->duree_s = duree;
                e.sonde->version = 2;
            }
            if (r)
                e.reperes = mediatheque::ReperesCalcules{1, r};
            const std::string chemin = std::string("Séries/S1/") + c + ".mkv";
            cat->tables.medias[id(c)] = chemin;
            g->cache.videos[chemin] = e;
        };
        entree('a', 1500, calcules(std::pair{60u, 100u}, 1400));
        entree('b', 1490, calcules(std::pair{90u, 130u}, 1380));
        entree('c', std::nullopt, std::nullopt);
        entree('d', 1600, std::nullopt);
        g->cache.videos["Séries/S1/d.mkv"].sonde->chapitres = {{0, "Intro"}, {50, "Épisode"}, {1500, "Générique de fin"}};
        entree('f', std::nullopt, std::nullopt);
        cat->saisons_episodes = {{id('a'), id('b'), id('c'), id('d')}};
        g->catalogue = cat;
    }

    std::map<std::string, Reperes> table() { return contexte.etat.verrouiller()->reglage.reperes; }
    std::expected<json, RefusReperes> corriger(json corps) { return reperes_enregistrer_manuels(contexte, corps, "pc"); }
};

} // namespace

TEST(ReperesManuels, CorpsRefuses)
{
    Bibliotheque b;
    struct Cas {
        json corps;
        RefusReperes refus;
    };
    const Cas cas[] = {
        {json::array(), {400, "média invalide"}},
        {{{"media", std::string(31, 'a')}}, {400, "média invalide"}},
        {{{"media", std::string(33, 'a')}}, {400, "média invalide"}},
        {{{"media", std::string(31, 'a') + "g"}}, {400, "média invalide"}},
        {{{"media", std::string(32, 'A')}}, {404, "média inconnu"}},
        {{{"media", id('a')}, {"intro", {0, 0}}}, {400, "intro invalide"}},
        {{{"media", id('a')}, {"intro", {10}}}, {400, "intro invalide"}},
        {{{"media", id('a')}, {"intro", {10, 1501}}}, {400, "intro invalide"}},
        {{{"media", id('a')}, {"generique", "1300"}}, {400, "générique invalide"}},
        {{{"media", id('a')}, {"generique", -1}}, {400, "générique invalide"}},
        {{{"media", id('f')}, {"intro", {0, 172801}}}, {400, "intro invalide"}},
    };
    for (const auto& c : cas) {
        auto r = b.corriger(c.corps);
        ASSERT_FALSE(r) << c.corps.dump();
        EXPECT_EQ(r.error(), c.refus) << c.corps.dump();
    }
    EXPECT_TRUE(b.table().empty());
}

TEST(ReperesManuels, UnEpisodeArrondiEtEnregistre)
{
    Bibliotheque b;
    auto r = b.corriger({{"media", id('f')}, {"intro", {10, 10.4}}, {"generique", 0}});
    ASSERT_TRUE(r) << r.error().texte;
    EXPECT_EQ((*r)["ok"], true);
    EXPECT_TRUE((*r)["generation"].is_number_unsigned());
    Reperes attendu;
    attendu.intro = std::pair{10u, 10u};
    attendu.generique = 0u;
    attendu.source = "manuel";
    attendu.confiance = 100;
    EXPECT_EQ(b.table().at(id('f')), attendu);
    EXPECT_TRUE(b.corriger({{"media", id('f')}, {"intro", {0, 172800}}}));
    std::ifstream f(b.env.donnees() / "zizuze" / "mediatheque.json");
    const std::string texte{std::istreambuf_iterator<char>(f), {}};
    EXPECT_NE(texte.find("\"manuel\""), std::string::npos) << texte;
}

TEST(ReperesManuels, LaSaisonSuitLEcartDesReperesCalcules)
{
    Bibliotheque b;
    auto r = b.corriger({{"media", id('a')}, {"saison", true}, {"intro", {40, 95}}, {"generique", 1410}});
    ASSERT_TRUE(r) << r.error().texte;
    auto t = b.table();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[id('a')].intro, (std::pair{40u, 95u}));
    // b: intro 30 s later, credits 20 s earlier than a.
    EXPECT_EQ(t[id('b')].intro, (std::pair{70u, 125u}));
    EXPECT_EQ(t[id('b')].generique, 1390u);
    // c: nothing to compare with, values unchanged.
    EXPECT_EQ(t[id('c')].intro, (std::pair{40u, 95u}));
    EXPECT_EQ(t[id('c')].generique, 1410u);
    // d: chapters give an intro at 0–50 and credits at 1500: moved by their differences.
    EXPECT_EQ(t[id('d')].intro, (std::pair{0u, 45u}));
    EXPECT_EQ(t[id('d')].generique, 1510u);
    EXPECT_EQ(t[id('d')].source, "manuel");

    // Back to the computed markers for the whole season; markers in the body are ignored.
    ASSERT_TRUE(b.corriger({{"media", id('b')}, {"saison", true}, {"auto", true}, {"intro", {1, 2}}}));
    EXPECT_TRUE(b.table().empty());
}

TEST(ReperesManuels, AuPlusVingtMilleEnregistrements)
{
    Bibliotheque b;
    {
        auto g = b.contexte.etat.verrouiller();
        for (int i = 0; i < 20000; ++i)
            g->reglage.reperes[fmt_id(i)] = calcules(std::nullopt, 1);
    }
    ASSERT_TRUE(b.corriger({{"media", id('f')}, {"generique", 5}}));
    auto t = b.table();
    EXPECT_EQ(t.size(), 20000u);
    EXPECT_FALSE(t.contains(fmt_id(0)));
    EXPECT_TRUE(t.contains(id('f')));
}
