// brenza-desktop's remote control on a GNOME desktop of its own (headless mutter, the GNOME
// portal; tests/support/wayland/session_gnome.sh), its windows through the X server of the
// test, whose keymap (plain US, as XWayland's can be) differs from the compositor's. The
// characters the page sends are checked against what the compositor can type: "€" has a key in
// mutter's keymap (none in the X server's) and is not reported; one that no key gives is
// reported each time it is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(ControleGnome, LesCaracteresSontJugesSurLaDispositionDuCompositeur)
{
    for (const char* f : {"/usr/bin/mutter", "/usr/libexec/xdg-desktop-portal-gnome", "/usr/libexec/at-spi-bus-launcher"})
        if (!fs::exists(f))
            GTEST_SKIP() << f << " absent : pas de bureau GNOME à lancer sur cette machine";
    test::EnvironnementIsole env;
    const auto reponses = env.temporaire() / "reponses.jsonl", scripts = env.temporaire() / "scripts.jsonl",
               session = env.temporaire() / "gnome";
    env.definir("ZIZUZE_SANS_TETE_SCRIPTS", scripts.string());
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    auto texte = [](const std::string& t) {
        return "appeler main controle_entree " + json{{"entree", {{"type", "texte"}, {"texte", t}}}}.dump() + "\n";
    };
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + env.home().string() + "\n" +
                                                 "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n" +
                                                 texte("€") + texte("中") + texte("€") + texte("中") +
                                                 "appeler main controle_arreter {}\nquitter 0\n");
    fs::create_directories(env.donnees() / "zizuze");
    test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");

    const auto script = test::dossier_sources() / "tests" / "support" / "wayland" / "session_gnome.sh";
    test::Lancement appli({"/bin/bash", script.string(), session.string(), "1280x720", test::programme_brenza().string()},
                          env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    const auto code = appli.fin(120s);
    if (!code)
        appli.arreter();
    const auto diag = [&] {
        std::error_code ec;
        const auto j = env.donnees() / "zizuze" / "controle-diag.log";
        std::string t = appli.journal() + "\n--- journal ---\n" + (fs::exists(j, ec) ? test::lire_fichier(j) : "");
        for (const char* f : {"dialogue.log", "portail-gnome.log", "mutter.log"})
            if (fs::exists(session / f, ec))
                t += std::string("\n--- ") + f + " ---\n" + test::lire_fichier(session / f);
        return t;
    }();
    if (code == 77)
        GTEST_SKIP() << "bureau GNOME impossible sur cette machine : " << appli.journal();
    ASSERT_EQ(code, 0) << diag;

    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 6u) << diag;
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << diag;
    const json absent{{"caracteres", "中"}, {"erreur", "touche absente de la disposition du clavier"}};
    EXPECT_EQ(test::evenements_page(scripts, "main", "controle"), (std::vector<json>{absent, absent})) << diag;
    EXPECT_NE(diag.find("prise en main Wayland : disposition du compositeur lue"), std::string::npos) << diag;
}
