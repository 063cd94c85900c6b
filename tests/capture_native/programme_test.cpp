// brenza-desktop itself (headless backend, real X server): a capture command through its
// dispatcher, and the capture probe that its set-up starts in the data folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(CaptureProgramme, CommandesEtSonde)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    fs::create_directories(env.donnees() / "zizuze");
    test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");
    // A working directory of its own: the probe's folder must not land in it.
    test::DossierTemporaire cwd;
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    // The capture follows the screen under remote control: the local user says yes first.
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + cwd.chemin().string() + "\n"
                "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
                "appeler main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true,\"hauteurMax\":720}}\n"
                "appeler main capture_native_arreter {}\n"
                "appeler main capture_native_sonder {}\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log", cwd.chemin());
    ASSERT_TRUE(appli.lance());
    const auto journal = env.donnees() / "zizuze" / "controle-diag.log";
    auto lignes = [&] { return test::lignes_fichier(reponses); };
    auto sondes = [&] {
        std::error_code ec;
        if (!fs::exists(journal, ec))
            return 0;
        auto t = test::lire_fichier(journal);
        int n = 0;
        const std::string ligne = "capture native : pas de sonde de mesure sous Linux ; capture X11 possible sur "
                                  "[(0, 0, 1920, 1080)], encodeur libx264";
        for (auto p = t.find(ligne); p != std::string::npos; p = t.find(ligne, p + 1))
            ++n;
        return n;
    };
    // Four answers, then the start-up probe's line (2 s after start) beside the command's.
    test::attendre([&] { return lignes().size() >= 4 && sondes() >= 2; }, 60s);
    appli.arreter();

    auto recues = lignes();
    ASSERT_EQ(recues.size(), 4u) << appli.journal();
    EXPECT_EQ(recues[0], R"({"commande":"controle_demarrer","valeur":true})");
    recues.erase(recues.begin());
    auto demarrage = json::parse(recues[0]);
    ASSERT_TRUE(demarrage.contains("valeur")) << recues[0];
    EXPECT_EQ(demarrage["valeur"]["session"], 1);
    EXPECT_EQ(demarrage["valeur"]["config"]["largeur"], 1280);
    EXPECT_EQ(demarrage["valeur"]["config"]["hauteur"], 720);
    EXPECT_EQ(recues[1], R"({"commande":"capture_native_arreter","valeur":null})");
    EXPECT_EQ(json::parse(recues[2])["valeur"],
              (json{{"capture", {{"erreur", "Windows seulement pour l'instant"}, {"ok", false}}},
                    {"encodeurs", json::array()}}));
    EXPECT_EQ(sondes(), 2);
    auto texte = test::lire_fichier(journal);
    EXPECT_NE(texte.find("capture native : session 1 arrêtée (demandé par la page)"), std::string::npos) << texte;
    // The page's record keeps its text; the journal says what ran here.
    EXPECT_EQ(texte.find("Windows seulement"), std::string::npos) << texte;
    EXPECT_EQ(texte.find("capture native mac"), std::string::npos) << texte;
    EXPECT_TRUE(fs::is_directory(env.donnees() / "zizuze" / "capture_native"));
    EXPECT_FALSE(fs::exists(cwd / "zizuze"));
}
