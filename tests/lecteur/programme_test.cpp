// brenza-desktop itself on the headless backend: a video handed to the program opens its
// window, and the player's commands answer that window through the program's dispatcher.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "essai_lecteur.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;

TEST(LecteurProgramme, CommandesDuLecteur)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const auto film = env.home() / "film.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=20:r=25", "-f", "lavfi", "-i", "sine=d=20", "-c:v",
                  "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "ac3", film.string()});
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler main video_lecture_analyser {}\n"
                                             "appeler video-* video_lecture_analyser {\"hevc\":true}\n"
                                             "appeler video-* video_lecture_sous_titres {\"index\":1}\n"
                                             "appeler video-* video_montage_preparer {}\n");
    test::Lancement appli({test::programme_brenza().string(), film.string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    auto lignes = [&] { return test::lignes_fichier(reponses); };
    test::attendre([&] { return lignes().size() >= 4; }, 90s);
    appli.arreter();
    // The montage's ffmpeg runs in a group of its own: let it end before the folder goes.
    test::attendre([&] { return test::executer({"pgrep", "-f", film.string()}).code != 0; }, 60s);
    auto recues = lignes();
    ASSERT_EQ(recues.size(), 4u) << appli.journal();
    // The window check of the program: the main page is not allowed these commands.
    EXPECT_TRUE(json::parse(recues[0]).contains("erreur")) << recues[0];
    auto analyse = json::parse(recues[1]);
    ASSERT_TRUE(analyse.contains("valeur")) << recues[1] << appli.journal();
    EXPECT_EQ(analyse["valeur"]["mode"], "remux");
    EXPECT_EQ(analyse["valeur"]["remux"], true);
    EXPECT_NEAR(analyse["valeur"]["duree"].get<double>(), 20.0, 0.2);
    EXPECT_EQ(analyse["valeur"]["audios"][0]["codec"], "ac3");
    EXPECT_EQ(json::parse(recues[2]),
              (json{{"commande", "video_lecture_sous_titres"}, {"erreur", "pas une piste de sous-titres en texte"}}));
    EXPECT_EQ(json::parse(recues[3]), (json{{"commande", "video_montage_preparer"},
                                            {"valeur", {{"etat", "en_cours"}, {"progression", 0}}}}));
}
