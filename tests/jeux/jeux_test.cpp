// Game window rules without windows: identifiers, requests, titles, the close-request
// series, the placements file and when a placement may be applied.
#include "jeux/fenetres_jeux.hpp"
#include "jeux/identifiants.hpp"
#include "jeux/placements.hpp"
#include "visages/visages.hpp"
#include "visio/visio.hpp"
#include "visionneuse/visionneuse.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zizuze;
using Json = nlohmann::json;

TEST(Jeux, IdentifiantsRequetesEtTitres)
{
    struct {
        std::string jeu;
        bool valide;
    } jeux[] = {{"sudoku-2", true}, {"-sudoku", false}, {"Sudoku", false}, {"", false},
                {std::string(32, 'a'), true}, {std::string(33, 'a'), false}};
    for (const auto& j : jeux)
        EXPECT_EQ(jeux::jeu_id_valide(j.jeu), j.valide) << j.jeu;
    EXPECT_TRUE(jeux::requete_jeu_valide("niveau=3&mode=duel"));
    EXPECT_TRUE(jeux::requete_jeu_valide(std::string(800, 'a')));
    EXPECT_FALSE(jeux::requete_jeu_valide(std::string(801, 'a')));
    EXPECT_FALSE(jeux::requete_jeu_valide("a b"));
    EXPECT_FALSE(jeux::requete_jeu_valide("a#b"));

    EXPECT_EQ(jeux::nettoyer_titre_page("Sudoku \u2014 ZIZUZE"), "Sudoku");
    EXPECT_EQ(jeux::nettoyer_titre_page("Sudoku - ZIZUZE"), "Sudoku");
    EXPECT_EQ(jeux::nettoyer_titre_page("  ZIZUZE "), "");
    EXPECT_EQ(jeux::nettoyer_titre_page("Su\tdo\nku"), "Sudoku");
    EXPECT_EQ(jeux::nettoyer_titre_page(std::string(100, 'x')), std::string(80, 'x'));

    EXPECT_TRUE(visio::appel_id_valide("abcdef"));
    EXPECT_TRUE(visio::appel_id_valide(std::string(40, 'A')));
    EXPECT_FALSE(visio::appel_id_valide("abcde"));
    EXPECT_FALSE(visio::appel_id_valide(std::string(41, 'a')));
    EXPECT_FALSE(visio::appel_id_valide("abc_def"));
}

TEST(Visionneuse, AppareilsNomsEtAdresse)
{
    EXPECT_TRUE(visionneuse::appareil_id_valide("0f8fad5b-d9cb-469f-a165-70867728950e"));
    for (const auto& refuse : {std::string("0f8fad5g"), std::string("0f8f_ad5b"), std::string(7, 'a'), std::string(65, 'a')})
        EXPECT_FALSE(visionneuse::appareil_id_valide(refuse)) << refuse;
    EXPECT_EQ(visionneuse::nettoyer_nom_appareil(" \t\x01  "), "PC");
    EXPECT_EQ(visionneuse::nettoyer_nom_appareil(std::string(70, 'a')), std::string(60, 'a'));
    EXPECT_EQ(visionneuse::encoder_composant_url("Le PC de Zoé~"), "Le%20PC%20de%20Zo%C3%A9%7E");
    EXPECT_EQ(visionneuse::encoder_composant_url("a-b.c_d"), "a-b.c_d");
}

TEST(Jeux, SeriesDeDemandesDeFermeture)
{
    using namespace std::chrono;
    const auto t0 = steady_clock::now();
    EXPECT_EQ(jeux::compter_demande_fermeture("jeu-a", t0), 1u);
    EXPECT_EQ(jeux::compter_demande_fermeture("jeu-a", t0 + seconds(1)), 2u);
    EXPECT_EQ(jeux::compter_demande_fermeture("jeu-a", t0 + seconds(5)), 3u);
    EXPECT_EQ(jeux::compter_demande_fermeture("jeu-a", t0 + seconds(7)), 1u); // a new series
    EXPECT_EQ(jeux::compter_demande_fermeture("jeu-b", t0), 1u);
}

TEST(Jeux, FichierDesPlacements)
{
    EXPECT_TRUE(jeux::placements_depuis_json(std::nullopt).empty());
    EXPECT_TRUE(jeux::placements_depuis_json("[1,2]").empty());
    EXPECT_TRUE(jeux::placements_depuis_json("pas du json").empty());
    auto t = jeux::placements_depuis_json(R"({"Sudoku":{"x":1},"-a":{"x":1},"nombre":3,"echecs":{"x":10,"autre":"gardé"}})");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.at("echecs")["autre"], "gardé");

    Json beaucoup = Json::object();
    for (int i = 0; i < 150; ++i)
        beaucoup["j" + std::to_string(1000 + i)] = Json::object();
    auto cent = jeux::placements_depuis_json(beaucoup.dump());
    ASSERT_EQ(cent.size(), 100u);
    EXPECT_EQ(cent.rbegin()->first, "j1099");

    std::vector<cadre::Ecran> ecrans{{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1, true}};
    EXPECT_TRUE(jeux::placement_applicable({{"x", 10}, {"y", 20}, {"l", 800}, {"h", 600}}, ecrans));
    EXPECT_FALSE(jeux::placement_applicable({{"x", 10}, {"y", 20}, {"l", 100}, {"h", 600}}, ecrans));
    EXPECT_FALSE(jeux::placement_applicable({{"x", 3000}, {"y", 20}, {"l", 800}, {"h", 600}}, ecrans));
    EXPECT_FALSE(jeux::placement_applicable({{"x", 1850}, {"y", 20}, {"l", 800}, {"h", 600}}, ecrans)); // 70 px across
    EXPECT_TRUE(jeux::placement_applicable({{"x", 1840}, {"y", 20}, {"l", 800}, {"h", 600}}, ecrans));
}

TEST(Visages, TexteDeLaCle)
{
    const std::string hexa = std::string(62, 'a') + "0F";
    auto cle = visages::cle_depuis_texte(hexa + "\n");
    ASSERT_TRUE(cle);
    EXPECT_EQ((*cle)[31], 0x0F);
    EXPECT_EQ((*cle)[0], 0xAA);
    for (const auto& abime : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"})
        EXPECT_EQ(visages::cle_depuis_texte(abime).error(), "clé des visages abîmée") << abime;
}
