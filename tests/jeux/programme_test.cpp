// The real brenza-desktop, headless: the main page opens a game and a video call, asks for
// them again, and each window family's commands refuse the other windows; the face-data key
// goes to video-call windows only.
#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(ProgrammeJeux, FenetresDeJeuEtDAppelDepuisLaPagePrincipale)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    const std::vector<std::string> appels = {
        R"(appeler main jeu_ouvrir_fenetre {"jeu":"sudoku-2","requete":"niveau=3","titre":"Sudoku — ZIZUZE"})",
        R"(appeler main jeu_ouvrir_fenetre {"jeu":"sudoku-2","requete":"x=1","titre":"Sudoku"})",
        R"(appeler main jeu_ouvrir_fenetre {"jeu":"Sudoku","requete":"","titre":"x"})",
        R"(appeler main jeu_plein_ecran {"actif":true})",
        R"(appeler jeu-sudoku-2 jeu_principale_devant {})",
        R"(appeler jeu-sudoku-2 jeu_fermeture_recue {})",
        R"(appeler main vconv_ouvrir_fenetre {"id":"abc-123","titre":"Appel"})",
        R"(appeler main vconv_ouvrir_fenetre {"id":"abc_12","titre":"Appel"})",
        R"(appeler main vconv_fermer {})",
        R"(appeler jeu-sudoku-2 visages_cle {"creer":false,"detruire":false})",
        R"(appeler vconv-abc-123 vconv_fermer {})",
        R"(appeler jeu-sudoku-2 jeu_fermer_fenetre {})",
        R"(appeler main controle_ouvrir_fenetre {"appareilId":"0f8fad5b-d9cb","nom":"Tablette"})",
        R"(appeler main controle_ouvrir_fenetre {"appareilId":"0f8fad5g","nom":"x"})",
        R"(appeler controle-0f8fad5b-d9cb controle_fermer_fenetre {})",
    };
    std::string scenario;
    for (const auto& a : appels)
        scenario += a + "\n";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::Lancement programme({test::programme_brenza().string()}, env.temporaire() / "journal.txt");
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= appels.size(); }, 60s))
        << programme.journal();
    auto lignes = test::lignes_fichier(reponses);
    std::vector<Json> r;
    for (const auto& l : lignes)
        r.push_back(Json::parse(l));
    EXPECT_EQ(r[0]["valeur"], "ouverte");
    EXPECT_EQ(r[1]["valeur"], "devant");
    EXPECT_EQ(r[2]["erreur"], "demande refusée");
    // The access table refuses the other window families before the commands' own guards.
    auto refusee = [](const Json& reponse) {
        return reponse.contains("erreur") && reponse["erreur"].get<std::string>().find("not allowed by ACL") != std::string::npos;
    };
    EXPECT_TRUE(refusee(r[3])) << r[3];
    EXPECT_TRUE(refusee(r[4])) << r[4];
    EXPECT_EQ(r[5]["valeur"], nullptr); // the game window exists: its page may call
    EXPECT_EQ(r[6]["valeur"], nullptr);
    EXPECT_EQ(r[7]["erreur"], "identifiant refusé");
    EXPECT_TRUE(refusee(r[8])) << r[8];
    EXPECT_TRUE(r[9].contains("erreur")) << r[9]; // a game window never gets the face key
    EXPECT_EQ(r[10]["valeur"], nullptr);
    EXPECT_EQ(r[11]["valeur"], nullptr);
    EXPECT_EQ(r[12]["valeur"], nullptr);
    EXPECT_EQ(r[13]["erreur"], "identifiant refusé");
    EXPECT_EQ(r[14]["valeur"], nullptr);
    programme.arreter();
}

TEST(ProgrammeJeux, CleDesVisagesPourLesFenetresVideo)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    // The call window is the one that needs the key; a local player window may show any file
    // and is refused, by the access table and by the command alike.
    const std::vector<std::string> appels = {
        R"(appeler main vconv_ouvrir_fenetre {"id":"appel-123","titre":"Appel"})",
        R"(appeler main video_ouvrir_vide {})",
        R"(appeler vconv-* visages_cle {"creer":true,"detruire":false})",
        R"(appeler vconv-* visages_cle {"creer":false,"detruire":false})",
        R"(appeler video-* visages_cle {"creer":false,"detruire":false})",
        R"(appeler video-* visages_cle {"creer":true,"detruire":true})",
        R"(appeler main visages_cle {"creer":true,"detruire":false})",
        R"(appeler vconv-* visages_cle {"creer":false,"detruire":false})",
    };
    std::string scenario;
    for (const auto& a : appels)
        scenario += a + "\n";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::Lancement programme({test::programme_brenza().string()}, env.temporaire() / "journal.txt");
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= appels.size(); }, 60s))
        << programme.journal();
    std::vector<Json> r;
    for (const auto& l : test::lignes_fichier(reponses))
        r.push_back(Json::parse(l));
    ASSERT_EQ(r[0]["valeur"], nullptr) << r[0];
    ASSERT_FALSE(r[1].contains("erreur")) << r[1];
    ASSERT_TRUE(r[2]["valeur"].is_array()) << r[2];
    EXPECT_EQ(r[2]["valeur"].size(), 32u);
    EXPECT_EQ(r[3]["valeur"], r[2]["valeur"]); // made once, then read back
    auto refusee = [](const Json& reponse) {
        return reponse.contains("erreur") && reponse["erreur"].get<std::string>().find("not allowed by ACL") != std::string::npos;
    };
    for (std::size_t i : {4u, 5u, 6u})
        EXPECT_TRUE(refusee(r[i])) << i << " " << r[i];
    // The player window's attempt to delete it changed nothing.
    EXPECT_EQ(r[7]["valeur"], r[2]["valeur"]);
    programme.arreter();
}
