// The four page views over the fixture library against golden files; the installation key
// only in the video window's view; the 500 limits; saga names; the small JSON reads.
#include "bibliotheque_essai.hpp"
#include "golden.hpp"

#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/operations.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/mod/vues.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;
using Json = nlohmann::json;

namespace {

struct Bibliotheque {
    DossierTemporaire tmp;
    ContexteMediatheque c{tmp.chemin / "donnees"};
    Bibliotheque()
    {
        {
            auto g = mediatheque_verrouiller(c);
            bibliotheque_remplir(*g, tmp.chemin);
            g->etape = "pret";
            g->identifies = 7;
            g->reglage.enfants = {"Videos/Films/Heat (1995)"};
            g->reglage.famille = {"Videos/Depuis mon téléphone"};
            g->reglage.reperes[media_de(5)] = Reperes{std::pair<std::uint32_t, std::uint32_t>{10, 70}, 5000, "manuel", 100};
            g->cache.videos["Videos/Films/Heat (1995)/Heat.1995.mkv"].reperes =
                ReperesCalcules{1, Reperes{std::pair<std::uint32_t, std::uint32_t>{12, 80}, std::nullopt, "chapitres", 80}};
            g->cache.enrichi.tmdb["heat|1995"] = FicheTmdb{};
            g->cache.enrichi.tmdb["heat|1995"].tmdb = 949;
            g->cache.enrichi.tmdb["inconnu|"] = FicheTmdb{};
            g->cache.enrichi.ia["heat|1995"] = ResumeIa{std::string("Résumé."), 1};
            g->cache.enrichi.ia["vide|"] = ResumeIa{};
            g->reglage.sagas.non_groupees = {"wd:Q1", "wd:Q2", "m:perso"};
            g->reglage.sagas.noms["m:perso"] = "Ma saga";
            g->cache.sagas.sagas["Q1"].nom = "Saga lue";
        }
        catalogue_reconstruire(c, "PC-essai");
    }
};

} // namespace

TEST(VuesPages, QuatreVuesEgalesAuxGoldenEtCleSeulementPourLaFenetreVideo)
{
    Bibliotheque b;
    const auto cle = cle_fixe();
    Json etat, etat_video, sagas, reperes, revue;
    {
        auto g = mediatheque_verrouiller(b.c);
        etat = mediatheque_etat_depuis(*g, b.c.dossier, false, AvecCle::non);
        etat_video = mediatheque_etat_depuis(*g, b.c.dossier, false, AvecCle::oui);
    }
    sagas = sagas_json(b.c);
    reperes = reperes_json(b.c);
    revue = identifications_json(b.c);
    comparer_golden(etat, "vue_etat.json");
    comparer_golden(sagas, "vue_sagas.json");
    comparer_golden(reperes, "vue_reperes.json");
    comparer_golden(revue, "vue_a_verifier.json");
    for (const auto* v : {&etat, &sagas, &reperes, &revue})
        EXPECT_EQ(v->dump().find(cle), std::string::npos);
    EXPECT_FALSE(etat.contains("cle"));
    EXPECT_EQ(etat_video["cle"], cle);
    Json sans = etat_video;
    sans.erase("cle");
    EXPECT_EQ(sans, etat);
}

TEST(VuesPages, VueEtatSansDossierNiInstantane)
{
    ContexteMediatheque c(std::nullopt);
    auto g = mediatheque_verrouiller(c);
    g->charge = true;
    g->reglage.enfants = {"X/y"};
    auto v = mediatheque_etat_depuis(*g, std::nullopt, false, AvecCle::non);
    EXPECT_EQ(v["actif"], false);
    EXPECT_EQ(v["racines"], Json::array());
    EXPECT_EQ(v["titresParDossier"], Json::object());
    EXPECT_EQ(v["enfants"], Json::array({"X/y"}));
    for (auto cle : {"films", "series", "souvenirs", "aVerifier", "episodes", "tailleImages"})
        EXPECT_EQ(v[cle], 0) << cle;
    EXPECT_EQ(v["installationOutils"], nullptr);
}

TEST(VuesPages, LimitesDeCinqCentsParListe)
{
    ContexteMediatheque c(std::nullopt);
    auto g = mediatheque_verrouiller(c);
    auto construit = std::make_shared<CatalogueConstruit>();
    Json films = Json::array();
    for (int i = 0; i < 600; ++i)
        films.push_back({{"id", std::to_string(i)}, {"aVerifier", i == 0 ? Json(false) : Json("doute")},
                         {"range", "film"}});
    films.push_back({{"id", "nul"}, {"aVerifier", nullptr}, {"range", 3}});
    construit->document = {{"films", films},
                           {"series", Json::array({{{"saisons", Json::array({{{"episodes", Json::array({{{"id", "e"}, {"range", "serie"}}})}}})}}})},
                           {"souvenirs", Json::array()}};
    g->catalogue = construit;
    auto v = identifications_depuis(*g);
    ASSERT_EQ(v["aVerifier"].size(), 500u);
    EXPECT_EQ(v["aVerifier"][0]["aVerifier"], false); // false is listed, null is not
    EXPECT_EQ(v["ranges"].size(), 500u);
    // Fewer films: the episode comes after every film.
    construit->document["films"] = Json::array({films[0], films[600]});
    v = identifications_depuis(*g);
    ASSERT_EQ(v["ranges"].size(), 2u);
    EXPECT_EQ(v["ranges"][1]["id"], "e");
    EXPECT_EQ(v["aVerifier"].size(), 1u);
}

TEST(OperationsJson, TextesNomsEtIdentifiants)
{
    EXPECT_EQ(textes_json_collecter(Json::array({"a", 3, "b", "c"}), 2), (std::vector<std::string>{"a", "b"}));
    std::string long_texte;
    for (int i = 0; i < 100; ++i)
        long_texte += "é";
    auto t = textes_json_collecter(Json::array({long_texte}), 4);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].size(), 160u); // 80 letters of 2 bytes
    EXPECT_TRUE(textes_json_collecter(Json::object(), 4).empty());

    EXPECT_EQ(nom_json_lire(Json{{"nom", "  Star Wars \t"}}), "Star Wars");
    EXPECT_EQ(nom_json_lire(Json{{"nom", 3}}), "");
    EXPECT_EQ(nom_json_lire(Json::array({"nom"})), "");

    std::set<std::string> ids;
    ids_de_liste_json(ids, Json::array({{{"id", 5}, {"versions", Json::array({{{"id", "v1"}}, 2, {{"id", "v2"}}})}},
                                        {{"id", "f"}},
                                        "texte"}));
    EXPECT_EQ(ids, (std::set<std::string>{"f", "v1", "v2"}));
}
