// brenza-desktop on the headless backend, fresh home: the main window shares a folder with
// two small videos; the program takes it over, runs a pass on its work thread, and the
// library's commands then answer with the videos it found.
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(ProgrammeMediatheque, PartagerUnDossierLanceUnePasseQuiTrouveLesVideos)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1"); // no Wikidata from a test
    const auto films = env.home() / "Films";
    fs::create_directories(films / "Heat (1995)");
    for (const auto& f : {films / "Dune (2021).mkv", films / "Heat (1995)" / "Heat (1995).mkv"}) {
        const std::string commande = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 3 -c:v libx264 "
                                     "-pix_fmt yuv420p '" + f.string() + "'";
        ASSERT_EQ(std::system(commande.c_str()), 0);
    }

    // The calls answer one after the other: the state view is asked for again until it shows
    // the pass's result.
    std::string scenario = "dossier-choisi " + films.string() + "\n" +
                           "appeler main ecrans_ajouter_dossier {}\n"
                           "appeler main ecrans_regler {\"actif\":true}\n"
                           "appeler main mediatheque_rescanner {}\n"
                           "appeler main mediatheque_corriger {\"corps\":{\"genre\":\"Film\"}}\n"
                           "appeler main mediatheque_installer_outils {}\n";
    constexpr int ETATS = 1;
    scenario += "jusqu-a \"films\":2 main mediatheque_etat {}\n";
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);

    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 5 + ETATS; }, 200s))
        << appli.journal();
    const auto l = test::lignes_fichier(reponses);
    auto rescan = Json::parse(l[2]).value("valeur", Json());
    ASSERT_TRUE(rescan.is_object()) << l[2];
    EXPECT_EQ(rescan["racines"], Json::array({"Films"}));
    EXPECT_EQ(Json::parse(l[3]).value("erreur", std::string()), "genre invalide") << l[3];
    // The tools are on the search path: nothing to install, the view answers at once.
    auto outils = Json::parse(l[4]).value("valeur", Json());
    ASSERT_TRUE(outils.is_object()) << l[4];
    EXPECT_EQ(outils["outils"], true);
    EXPECT_EQ(outils["installationOutils"], nullptr);

    // Some answer saw the finished pass with both films.
    Json vu;
    std::size_t premiere = 0;
    for (std::size_t i = 5; i < l.size() && !vu.is_object(); ++i) {
        auto v = Json::parse(l[i]).value("valeur", Json());
        if (v.is_object() && v.value("films", 0) == 2) {
            vu = v;
            premiere = i;
        }
    }
    RecordProperty("premiere_reponse_complete", static_cast<int>(premiere));
    ASSERT_TRUE(vu.is_object()) << l.back() << "\n" << appli.journal();
    EXPECT_EQ(vu["actif"], true);
    EXPECT_EQ(vu["racines"], Json::array({"Films"}));
    // The pass saved what it learned.
    EXPECT_TRUE(test::attendre(
        [&] {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(env.home(), ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->path().filename() == "mediatheque-cache.json")
                    return test::lire_fichier(it->path()).find("Dune (2021).mkv") != std::string::npos;
            return false;
        },
        30s));
}
