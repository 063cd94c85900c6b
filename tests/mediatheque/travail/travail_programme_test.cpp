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

// No inotify instance can be had when the program starts (the per-user limit at 0 in its own
// user namespace): the shared folder is listed as not watched; once the limit is raised, the
// watch is made at its next retry and a video copied in afterwards is found.
TEST(ProgrammeMediatheque, SansInstanceInotifyLaSurveillanceReprendQuandLaLimiteMonte)
{
    ASSERT_TRUE(test::outil_present("unshare") && test::outil_present("nsenter") && test::outil_present("ffmpeg"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto films = env.home() / "Films";
    fs::create_directories(films);
    const auto source = env.temporaire() / "Dune (2021).mkv";
    const std::string commande = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 3 -c:v libx264 "
                                 "-pix_fmt yuv420p '" + source.string() + "'";
    ASSERT_EQ(std::system(commande.c_str()), 0);

    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + films.string() + "\n" +
                                                 "appeler main ecrans_ajouter_dossier {}\n"
                                                 "appeler main ecrans_regler {\"actif\":true}\n"
                                                 "jusqu-a \"nonSurveilles\":[\"Films\"] main mediatheque_etat {}\n"
                                                 "jusqu-a \"films\":1 main mediatheque_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    const std::string limite = "/proc/sys/user/max_inotify_instances";
    test::Lancement appli({"/usr/bin/unshare", "-Ur", "/bin/sh", "-c", "echo 0 > " + limite + " && exec \"$0\"",
                           test::programme_brenza().string()},
                          journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 3; }, 60s)) << appli.journal();
    auto etat = Json::parse(test::lignes_fichier(reponses)[2]).value("valeur", Json());
    ASSERT_EQ(etat["nonSurveilles"], Json::array({"Films"})) << etat.dump() << "\n" << appli.journal();
    EXPECT_EQ(etat["films"], 0);

    // The limit raised inside the program's namespace, then a video copied in.
    auto monte = test::executer({"nsenter", "-t", std::to_string(appli.pid()), "-U", "sh", "-c",
                                 "echo 128 > " + limite});
    ASSERT_EQ(monte.code, 0) << monte.erreurs;
    fs::copy_file(source, films / source.filename());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 70s))
        << "vidéo non vue 70 s après la copie\n" << appli.journal();
    etat = Json::parse(test::lignes_fichier(reponses)[3]).value("valeur", Json());
    EXPECT_EQ(etat["films"], 1) << etat.dump();
    EXPECT_EQ(etat["nonSurveilles"], Json::array()) << etat.dump();
}
