// brenza-desktop itself (headless backend, real X server, a window manager): the local no
// refuses the session; the local yes arms it, and the pilot's text reaches another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "gestionnaire_fenetres.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

using essai_controle::wm_pret;

namespace {

struct Lancee {
    std::vector<json> reponses;
    std::string diag;
    std::string sortie;
};

// One run of the program through the scenario; the answers once `attendues` are there.
// `pendant` runs while the program does, with the path of its journal.
Lancee lancer(const std::string& scenario, std::size_t attendues,
              const std::function<void(const fs::path&)>& pendant = {})
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    fs::create_directories(env.donnees() / "zizuze");
    test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::DossierTemporaire cwd;
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log", cwd.chemin());
    EXPECT_TRUE(appli.lance());
    auto diag = env.donnees() / "zizuze" / "controle-diag.log";
    if (pendant)
        pendant(diag);
    test::attendre([&] { return test::lignes_fichier(reponses).size() >= attendues; }, 60s);
    appli.arreter();
    Lancee l;
    for (const auto& ligne : test::lignes_fichier(reponses))
        l.reponses.push_back(json::parse(ligne));
    l.diag = fs::exists(diag) ? test::lire_fichier(diag) : std::string();
    l.sortie = appli.journal();
    return l;
}

} // namespace

TEST(ControleProgramme, NonPuisOuiEtLeTexteArrive)
{
    test::DossierTemporaire dossier;
    test::Lancement wm({"/usr/bin/env", "HOME=" + dossier.chemin().string(), "openbox", "--sm-disable"},
                       dossier.chemin() / "openbox.log");
    ASSERT_TRUE(test::attendre(wm_pret, 20s)) << wm.journal();
    const auto enregistrement = dossier.chemin() / "enregistreur.txt";
    test::Lancement enregistreur({CHEMIN_ENREGISTREUR, enregistrement.string(), "1000", "400", "600", "400"},
                                 dossier.chemin() / "enregistreur.log");
    ASSERT_TRUE(test::attendre([&] { return !test::lignes_fichier(enregistrement).empty(); }, 20s));
    std::this_thread::sleep_for(500ms); // the window manager hands it the focus

    const std::string demarrer =
        R"(appeler main controle_demarrer {"cible":{"surface":"monitor","largeur":1920,"hauteur":1080},)"
        R"("textes":{"texte":"Essai"}})"
        "\n";
    auto non = lancer(demarrer + "appeler main controle_zone {}\n", 2);
    ASSERT_EQ(non.reponses.size(), 2u) << non.sortie;
    EXPECT_EQ(non.reponses[0], (json{{"commande", "controle_demarrer"}, {"erreur", "accessibilite"}}));
    EXPECT_EQ(non.reponses[1], (json{{"commande", "controle_zone"}, {"valeur", nullptr}}));
    EXPECT_NE(non.diag.find("contrôle REFUSÉ par l'utilisateur de ce PC (« Refuser »)"), std::string::npos);

    // "dossier-choisi" makes every dialog answer yes.
    auto oui = lancer("dossier-choisi " + dossier.chemin().string() + "\n" + demarrer +
                          R"(appeler main controle_entree {"entree":{"type":"texte","texte":"Été\tà Paris\n"}})"
                          "\n"
                          "appeler main controle_zone {}\n"
                          "appeler main controle_arreter {}\n",
                      4);
    ASSERT_EQ(oui.reponses.size(), 4u) << oui.sortie;
    EXPECT_EQ(oui.reponses[0], (json{{"commande", "controle_demarrer"}, {"valeur", true}}));
    EXPECT_EQ(oui.reponses[1], (json{{"commande", "controle_entree"}, {"valeur", nullptr}}));
    EXPECT_EQ(oui.reponses[2]["valeur"], (json{{"x", 0}, {"y", 0}, {"largeur", 1920}, {"hauteur", 1080}}));
    EXPECT_EQ(oui.reponses[3], (json{{"commande", "controle_arreter"}, {"valeur", nullptr}}));
    EXPECT_NE(oui.diag.find("contrôle ARMÉ sur Rect { x: 0, y: 0, l: 1920, h: 1080 } (cadre orange posé)"),
              std::string::npos)
        << oui.diag;
    EXPECT_NE(oui.diag.find("contrôle ARRÊTÉ : demande de la page"), std::string::npos);
    // The session ran with its take-back in place.
    EXPECT_NE(oui.diag.find("reprise locale prête : crochets souris et clavier posés"), std::string::npos) << oui.diag;
    EXPECT_EQ(oui.diag.find("boucle des crochets indisponible"), std::string::npos) << oui.diag;

    std::vector<std::string> touches;
    auto lire = [&] {
        touches.clear();
        for (const auto& l : test::lignes_fichier(enregistrement))
            if (l.starts_with("touche ") && l != "touche Shift_L")
                touches.push_back(l.substr(7));
        return touches.size() >= 12;
    };
    test::attendre(lire, 10s);
    EXPECT_EQ(touches, (std::vector<std::string>{"Eacute", "t", "eacute", "Tab", "agrave", "space", "P", "a", "r",
                                                 "i", "s", "Return"}))
        << oui.diag;
}

// The local user's own mouse (a second input master here) takes the session back while the
// page keeps it alive.
TEST(ControleProgramme, UnGesteLocalReprendLaMain)
{
    test::DossierTemporaire dossier;
    test::Lancement wm({"/usr/bin/env", "HOME=" + dossier.chemin().string(), "openbox", "--sm-disable"},
                       dossier.chemin() / "openbox.log");
    ASSERT_TRUE(test::attendre(wm_pret, 20s)) << wm.journal();
    auto lu = [](const fs::path& p) { return fs::exists(p) ? test::lire_fichier(p) : std::string(); };
    auto l = lancer("dossier-choisi " + dossier.chemin().string() + "\n" +
                        R"(appeler main controle_demarrer {"cible":{"surface":"monitor","largeur":1920,"hauteur":1080},)"
                        R"("textes":{"texte":"Essai"}})"
                        "\n"
                        R"(jusqu-a "valeur":false main controle_vivant {})"
                        "\n",
                    2, [&](const fs::path& diag) {
                        ASSERT_TRUE(test::attendre(
                            [&] { return lu(diag).find("contrôle ARMÉ sur") != std::string::npos; }, 60s))
                            << lu(diag);
                        ASSERT_EQ(std::system("xinput create-master zizuze-local"), 0);
                        Display* d = XOpenDisplay(nullptr);
                        ASSERT_NE(d, nullptr);
                        int n = 0, maitre = 0;
                        XIDeviceInfo* info = XIQueryDevice(d, XIAllMasterDevices, &n);
                        for (int i = 0; i < n; ++i)
                            if (std::string(info[i].name) == "zizuze-local pointer")
                                maitre = info[i].deviceid;
                        XIFreeDeviceInfo(info);
                        EXPECT_NE(maitre, 0);
                        EXPECT_EQ(XISetClientPointer(d, None, maitre), Success);
                        XTestFakeMotionEvent(d, -1, 300, 300, CurrentTime);
                        XSync(d, False);
                        XCloseDisplay(d);
                    });
    EXPECT_EQ(std::system("xinput remove-master 'zizuze-local pointer'"), 0);
    ASSERT_EQ(l.reponses.size(), 2u) << l.sortie;
    EXPECT_EQ(l.reponses[0], (json{{"commande", "controle_demarrer"}, {"valeur", true}}));
    EXPECT_EQ(l.reponses[1], (json{{"commande", "controle_vivant"}, {"valeur", false}}));
    EXPECT_NE(l.diag.find("reprise locale prête : crochets souris et clavier posés"), std::string::npos) << l.diag;
    EXPECT_NE(l.diag.find("REPRISE par un geste local (événement 5)"), std::string::npos) << l.diag;
    EXPECT_NE(l.diag.find("contrôle ARRÊTÉ : reprise locale (crochet)"), std::string::npos) << l.diag;
}
