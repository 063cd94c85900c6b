// The real brenza-desktop, headless, with no inotify instance to be had when it starts (the
// per-user limit at 0 in its own user namespace): a music folder picked by the main window is
// indexed but not watched; a track copied in while it cannot be watched is found once the
// limit is raised, when the watch comes back at its next retry (made short for the test).
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::size_t occurrences(const std::string& texte, const std::string& motif)
{
    std::size_t n = 0;
    for (auto i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + 1))
        ++n;
    return n;
}

TEST(ProgrammeMusiqueVeille, UnMorceauArriveSansSurveillanceEstTrouveQuandElleRevient)
{
    ASSERT_TRUE(test::outil_present("unshare") && test::outil_present("nsenter") && test::outil_present("ffmpeg"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MUSIQUE_REESSAI_MS", "1000");
    const auto lib = env.home() / "Musique";
    fs::create_directories(lib);
    const auto source = env.temporaire() / "Arrivé pendant la coupure.mp3";
    const auto f = test::executer({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3",
                                   "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", source.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;

    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + lib.string() + "\n" +
                                                 "appeler main musique_reglages_ajouter_dossier {}\n"
                                                 "jusqu-a \"titres\":1 main musique_reglages_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    const std::string limite = "/proc/sys/user/max_inotify_instances";
    test::Lancement appli({"/usr/bin/unshare", "-Ur", "/bin/sh", "-c", "echo 0 > " + limite + " && exec \"$0\"",
                           test::programme_brenza().string()},
                          journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return !test::lignes_fichier(reponses).empty(); }, 60s)) << appli.journal();
    const auto ajout = json::parse(test::lignes_fichier(reponses)[0]);
    ASSERT_TRUE(ajout.contains("valeur")) << ajout.dump();
    // The refresh the folder's addition asks for, then the one 30 s after start-up: none of
    // them may see the track, which comes only afterwards.
    ASSERT_TRUE(test::attendre([&] { return occurrences(appli.journal(), "musique : relecture complète") >= 2; }, 90s))
        << appli.journal();
    ASSERT_NE(appli.journal().find("musique : dossier non surveillé"), std::string::npos) << appli.journal();

    fs::copy_file(source, lib / source.filename());
    auto monte = test::executer({"nsenter", "-t", std::to_string(appli.pid()), "-U", "sh", "-c", "echo 128 > " + limite});
    ASSERT_EQ(monte.code, 0) << monte.erreurs;
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 2; }, 60s))
        << "morceau non indexé 60 s après le retour de la surveillance\n"
        << appli.journal();
    const auto etat = json::parse(test::lignes_fichier(reponses)[1]).value("valeur", json());
    EXPECT_EQ(etat["titres"], 1) << etat.dump();
}

} // namespace
