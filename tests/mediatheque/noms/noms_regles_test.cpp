// Rules of identification, seasons, TMDB episode groups and catalogue orders.
#include "mediatheque/saisons/groupes_episodes.hpp"
#include "mediatheque/noms/noms_candidats.hpp"
#include "mediatheque/doublons/ordres.hpp"
#include "mediatheque/saisons/saisons_regles.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

// The cases name only the fields they expect; the others stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>

using namespace zizuze::mediatheque;
using nlohmann::json;

namespace {

struct Candidat {
    std::string titre;
    std::optional<std::string> titre_original;
    std::vector<std::string> noms;
    std::vector<std::uint16_t> annees;
    std::optional<std::uint16_t> annee;
};

TEST(Candidats, EcartDAnnees)
{
    Candidat c{.annees = {1999, 2003}, .annee = 2001};
    EXPECT_EQ(ecart_annees(c, 2002), 1);
    EXPECT_EQ(ecart_annees(c, 1990), 9);
    EXPECT_EQ(ecart_annees(Candidat{.annees = {2010}}, 2012), 2);
    EXPECT_EQ(ecart_annees(Candidat{.annee = 2020}, 2012), 8);
    EXPECT_FALSE(ecart_annees(Candidat{}, 2012));
}

TEST(Candidats, ScoreDesTitres)
{
    Candidat c{.titre = "Alien", .titre_original = "The Matrix", .noms = {"Zut", "Rocky II"}};
    std::vector<VarianteTitre> requete{{"Rocky 2", 0.75f}, {"Matrix", 1.0f}};
    EXPECT_FLOAT_EQ(score_titres(c, requete), 0.95f);
    std::vector<VarianteTitre> seulement_rocky{{"Rocky 2", 0.75f}};
    EXPECT_FLOAT_EQ(score_titres(c, seulement_rocky), 0.95f * 0.75f);
    EXPECT_FLOAT_EQ(score_titres(c, std::vector<VarianteTitre>{}), 0.0f);
    std::vector<VarianteTitre> nan{{"Alien", std::numeric_limits<float>::quiet_NaN()}};
    EXPECT_FLOAT_EQ(score_titres(c, nan), 0.0f);
}

TEST(Saisons, ComptesEtNumerosAbsolus)
{
    const ComptesSaisons comptes{{1, 10}, {2, 12}, {3, 8}};
    std::vector<SaisonEpisode> paires{{1, 1}, {3, 0}, {2, 5}};
    EXPECT_EQ(comptes_saisons_anterieures(paires, comptes), (ComptesSaisons{{1, 10}}));
    std::vector<SaisonEpisode> sans{{0, 4}, {5, 0}};
    EXPECT_TRUE(comptes_saisons_anterieures(sans, comptes).empty());
    // Specials (season 0) do not come before season 1.
    std::vector<SaisonEpisode> premiere{{1, 3}};
    EXPECT_TRUE(comptes_saisons_anterieures(premiere, ComptesSaisons{{0, 2}, {1, 10}}).empty());
    std::vector<SaisonEpisode> haute{{4, 1}};
    EXPECT_EQ(comptes_saisons_anterieures(haute, comptes), comptes);

    std::vector<SaisonEpisode> episodes{{3, 2}, {1, 7}, {0, 3}, {2, 0}, {4, 1}};
    auto n = numeros_absolus(episodes, comptes);
    const std::vector<NumeroAbsolu> attendu{
        {3, 2, 24}, {1, 7, 7}, {0, 3, std::nullopt}, {2, 0, std::nullopt}, {4, 1, 31},
    };
    EXPECT_EQ(n, attendu);
    const std::vector<SaisonEpisode> troisieme{{3, 2}};
    EXPECT_EQ(numeros_absolus(troisieme, ComptesSaisons{{1, 10}}),
              (std::vector<NumeroAbsolu>{{3, 2, std::nullopt}}));
    // Sums past 16 bits stay right.
    EXPECT_EQ(numeros_absolus(troisieme, ComptesSaisons{{1, 40000}, {2, 40000}}),
              (std::vector<NumeroAbsolu>{{3, 2, 80002u}}));
}

TEST(GroupesEpisodes, TroisTests)
{
    EXPECT_TRUE(groupe_tvdb(json{{"name", "TVDB Order"}}));
    EXPECT_FALSE(groupe_tvdb(json{{"name", "TheTVDB Absolute Order"}}));
    EXPECT_FALSE(groupe_tvdb(json{{"name", 12}}));
    EXPECT_FALSE(groupe_tvdb(json::array()));
    EXPECT_TRUE(groupe_scinde(json{{"name", "Seasons Split (Netflix)"}}));
    EXPECT_TRUE(groupe_scinde(json{{"name", "Split Season"}}));
    EXPECT_FALSE(groupe_scinde(json{{"name", "Split"}}));
    EXPECT_TRUE(groupe_de_type_6(json{{"type", 6}, {"name", "x"}}));
    EXPECT_TRUE(groupe_de_type_6(json::parse(R"({"type": 6})")));
    EXPECT_FALSE(groupe_de_type_6(json::parse(R"({"type": 6.0})")));
    EXPECT_FALSE(groupe_de_type_6(json::parse(R"({"type": "6"})")));
    EXPECT_FALSE(groupe_de_type_6(json::parse(R"({"type": -6})")));
    EXPECT_FALSE(groupe_de_type_6(json::object()));
}

TEST(Ordres, ParTitreEtDoublons)
{
    std::vector<json> films{
        {{"titre", "Zorro"}}, {{"titre", "L'Été"}}, {{"titre", 3}}, {{"titre", "alien"}}, json::object(),
        {{"titre", "Élan"}},
    };
    std::stable_sort(films.begin(), films.end(), ordre_par_titre);
    // Missing or non-text titles count as empty and keep their order.
    EXPECT_EQ(films[0], (json{{"titre", 3}}));
    EXPECT_EQ(films[1], json::object());
    EXPECT_EQ(films[2]["titre"], "alien");
    EXPECT_EQ(films[3]["titre"], "Élan");
    EXPECT_EQ(films[4]["titre"], "L'Été");
    EXPECT_EQ(films[5]["titre"], "Zorro");

    auto copie = [](json id, int l, int h, int pistes) {
        json o{{"video", {{"largeur", l}, {"hauteur", h}}}, {"audio", json::array()}};
        if (!id.is_null())
            o["id"] = id;
        for (int i = 0; i < pistes; ++i)
            o["audio"].push_back(json::object());
        return o;
    };
    EXPECT_TRUE(ordre_doublons(copie("z", 1920, 1080, 1), copie("a", 1280, 720, 1)));
    EXPECT_FALSE(ordre_doublons(copie("a", 1280, 720, 1), copie("z", 1920, 1080, 1)));
    EXPECT_TRUE(ordre_doublons(copie("z", 1280, 720, 2), copie("a", 1280, 720, 1)));
    EXPECT_TRUE(ordre_doublons(copie("a", 1280, 720, 1), copie("b", 1280, 720, 1)));
    EXPECT_TRUE(ordre_doublons(copie("a", 1280, 720, 1), copie("ab", 1280, 720, 1)));
    EXPECT_TRUE(ordre_doublons(copie(nullptr, 1280, 720, 1), copie("a", 1280, 720, 1)));
    EXPECT_TRUE(ordre_doublons(copie(7, 1280, 720, 1), copie("a", 1280, 720, 1)));
    EXPECT_FALSE(ordre_doublons(copie("a", 1280, 720, 1), copie("a", 1280, 720, 1)));
    // A negative or missing size counts as no picture.
    EXPECT_TRUE(ordre_doublons(copie("b", 2, 2, 0), copie("a", -1920, -1080, 0)));
    EXPECT_FALSE(ordre_doublons(json::object(), json::object()));
}

} // namespace
