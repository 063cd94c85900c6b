// brenza-desktop's remote control on a GNOME desktop of its own (headless mutter, the GNOME
// portal; tests/support/wayland/session_gnome.sh), its windows through the X server of the
// test, whose keymap (plain US, as XWayland's can be) differs from the compositor's. The
// characters the page sends are checked against what the compositor can type: "€" has a key in
// mutter's keymap (none in the X server's) and is not reported; one that no key gives is
// reported each time it is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"
#include "support/gnome.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(ControleGnome, LesCaracteresSontJugesSurLaDispositionDuCompositeur)
{
    if (auto absent = test::gnome_absent())
        GTEST_SKIP() << *absent;
    test::EnvironnementIsole env;
    auto texte = [](const std::string& t) {
        return "appeler main controle_entree " + json{{"entree", {{"type", "texte"}, {"texte", t}}}}.dump() + "\n";
    };
    const auto run = test::lancer_sur_gnome(env,
                                            "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n" +
                                                texte("€") + texte("中") + texte("€") + texte("中") +
                                                "appeler main controle_arreter {}\nquitter 0\n",
                                            1280, 720);
    const auto& diag = run.diagnostic;
    if (run.code == 77)
        GTEST_SKIP() << "bureau GNOME impossible sur cette machine : " << diag;
    ASSERT_EQ(run.code, 0) << diag;

    const auto l = test::lignes_fichier(run.reponses);
    ASSERT_EQ(l.size(), 6u) << diag;
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << diag;
    const json absent{{"caracteres", "中"}, {"erreur", "touche absente de la disposition du clavier"}};
    EXPECT_EQ(test::evenements_page(run.scripts, "main", "controle"), (std::vector<json>{absent, absent})) << diag;
    EXPECT_NE(diag.find("prise en main Wayland : disposition du compositeur lue"), std::string::npos) << diag;
}
