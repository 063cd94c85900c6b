// brenza-desktop on a Wayland session whose RemoteDesktop portal is a stand-in recording its
// calls (tests/support/wayland/portail_factice.py, on the test's own bus): the pilot's
// gestures become the portal's pointer, button, wheel and key calls on the session's stream,
// and the user closing the portal's session takes control back.
#include <gtest/gtest.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "support/portail_factice.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The calls the stand-in portal got.
std::vector<json> appels_lus(const test::PortailFactice& p)
{
    std::vector<json> r;
    for (const auto& l : p.lignes())
        r.push_back(json::parse(l));
    return r;
}

std::string ligne_entree(const json& e)
{
    return "appeler main controle_entree " + json{{"entree", e}}.dump() + "\n";
}

struct Programme {
    test::EnvironnementIsole env;
    // The portal's streams need it: without it the user is not even asked.
    std::optional<test::PipewireEssai> pipewire{std::in_place, env, false};
    fs::path reponses = env.temporaire() / "reponses.jsonl";
    fs::path scripts = env.temporaire() / "scripts.jsonl";

    // The details of the "zizuze:controle" events the main page got.
    std::vector<json> evenements() const { return test::evenements_page(scripts, "main", "controle"); }

    void preparer(const std::string& scenario)
    {
        env.definir("ZIZUZE_CADRE", "sans-tete");
        env.definir("BRENZA_URL", std::nullopt);
        env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
        env.definir("WAYLAND_DISPLAY", "zizuze-essai");
        env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
        env.definir("ZIZUZE_SANS_TETE_SCRIPTS", scripts.string());
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
        fs::create_directories(env.donnees() / "zizuze");
        test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");
    }
    // Runs the scenario (every dialog choosing the home folder) to its end; the answers it left.
    std::vector<std::string> derouler(const std::string& scenario)
    {
        preparer("dossier-choisi " + env.home().string() + "\n" + scenario);
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
        EXPECT_TRUE(appli.lance());
        EXPECT_EQ(appli.fin(60s), 0) << appli.journal() << diagnostic();
        return test::lignes_fichier(reponses);
    }

    std::string diagnostic() const
    {
        std::error_code ec;
        auto j = env.donnees() / "zizuze" / "controle-diag.log";
        return fs::exists(j, ec) ? test::lire_fichier(j) : std::string();
    }
};

// The program and the stand-in portal of one case.
struct Cas {
    Programme p;
    test::DossierTemporaire d;
    test::PortailFactice portail;
    explicit Cas(std::vector<std::string> options) : portail(d.chemin(), std::move(options)) {}
};

} // namespace

TEST(ControleWayland, GestesParLePortailEtRepriseParSaFermeture)
{
    Programme p;
    test::DossierTemporaire d;
    test::PortailFactice portail(d.chemin(), {});
    std::string scenario = "dossier-choisi " + p.env.home().string() + "\n" +
                           "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n" +
                           ligne_entree({{"type", "souris"}, {"x", 0.5}, {"y", 0.25}}) +
                           ligne_entree({{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "bas"}}) +
                           ligne_entree({{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "haut"}}) +
                           ligne_entree({{"type", "molette"}, {"v", 2}, {"h", 0}}) +
                           ligne_entree({{"type", "touche"}, {"code", "entree"}, {"etat", "bas"}}) +
                           ligne_entree({{"type", "touche"}, {"code", "entree"}, {"etat", "haut"}}) +
                           ligne_entree({{"type", "touche_car"}, {"car", "é"}, {"etat", "bas"}}) +
                           ligne_entree({{"type", "touche_car"}, {"car", "é"}, {"etat", "haut"}}) +
                           // The same character again: told again.
                           ligne_entree({{"type", "texte"}, {"texte", "é"}}) +
                           // Held when the user takes control back: released by the end.
                           ligne_entree({{"type", "bouton"}, {"bouton", "droit"}, {"etat", "bas"}}) +
                           "jusqu-a false main controle_vivant {}\n" +
                           ligne_entree({{"type", "souris"}, {"x", 0.0}, {"y", 0.0}}) + "quitter 0\n";
    p.preparer(scenario);
    test::Lancement appli({test::programme_brenza().string()}, p.env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());

    // Once the last gesture reached the portal, the user closes its session.
    auto vu = [&](const char* appel, int n) {
        int k = 0;
        for (const auto& a : appels_lus(portail))
            if (a["appel"] == appel)
                ++k;
        return k >= n;
    };
    ASSERT_TRUE(test::attendre([&] { return vu("NotifyPointerButton", 3); }, 60s))
        << appli.journal() << p.diagnostic();
    kill(portail.pid, SIGUSR1);
    ASSERT_EQ(appli.fin(60s), 0) << appli.journal() << p.diagnostic();

    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_GE(l.size(), 13u) << p.diagnostic();
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << p.diagnostic();
    EXPECT_EQ(l[11], R"({"commande":"controle_vivant","valeur":false})");

    std::vector<json> gestes;
    std::vector<std::string> ordre;
    for (const auto& a : appels_lus(portail)) {
        ordre.push_back(a["appel"]);
        if (a["appel"].get<std::string>().starts_with("Notify"))
            gestes.push_back(a);
    }
    // One RemoteDesktop session with the screens in it, asked with its token kept.
    ASSERT_GE(ordre.size(), 5u);
    EXPECT_EQ(ordre[1], "RemoteDesktop.CreateSession");
    EXPECT_EQ(ordre[2], "RemoteDesktop.SelectDevices");
    EXPECT_EQ(ordre[3], "ScreenCast.SelectSources");
    EXPECT_EQ(ordre[4], "RemoteDesktop.Start");
    EXPECT_EQ(std::count(ordre.begin(), ordre.end(), "ScreenCast.CreateSession"), 0);

    // The stand-in's stream: node 47 at 0, 0, 1920 × 1080.
    const std::vector<json> attendus{
        {{"appel", "NotifyPointerMotionAbsolute"}, {"valeurs", {47, 959.5, 269.75}}},
        {{"appel", "NotifyPointerButton"}, {"valeurs", {0x110, 1}}},
        {{"appel", "NotifyPointerButton"}, {"valeurs", {0x110, 0}}},
        {{"appel", "NotifyPointerAxisDiscrete"}, {"valeurs", {0, -2}}},
        {{"appel", "NotifyKeyboardKeycode"}, {"valeurs", {28, 1}}},
        {{"appel", "NotifyKeyboardKeycode"}, {"valeurs", {28, 0}}},
        {{"appel", "NotifyKeyboardKeysym"}, {"valeurs", {0xe9, 1}}},
        {{"appel", "NotifyKeyboardKeysym"}, {"valeurs", {0xe9, 0}}},
        {{"appel", "NotifyKeyboardKeysym"}, {"valeurs", {0xe9, 1}}},
        {{"appel", "NotifyKeyboardKeysym"}, {"valeurs", {0xe9, 0}}},
        {{"appel", "NotifyPointerButton"}, {"valeurs", {0x111, 1}}},
    };
    ASSERT_GE(gestes.size(), attendus.size()) << json(gestes).dump();
    for (std::size_t i = 0; i < attendus.size(); ++i)
        EXPECT_EQ(gestes[i], attendus[i]) << i;
    // After the take-back: the held button is let go at most, and the last move never arrives.
    for (std::size_t i = attendus.size(); i < gestes.size(); ++i)
        EXPECT_EQ(gestes[i], (json{{"appel", "NotifyPointerButton"}, {"valeurs", {0x111, 0}}})) << gestes[i];
    EXPECT_NE(std::find(ordre.begin(), ordre.end(), "Closed"), ordre.end());
    const auto diag = p.diagnostic();
    EXPECT_NE(diag.find("REPRISE : session du portail fermée par l'utilisateur"), std::string::npos) << diag;
    // "é" has no key on this desktop's layout (no compositor's keymap to read here: the X
    // server's US one): the compositor would drop it unseen; the page is told each time.
    const json absent{{"caracteres", "é"}, {"erreur", "touche absente de la disposition du clavier"}};
    EXPECT_EQ(p.evenements(), (std::vector<json>{absent, absent}));
    EXPECT_NE(diag.find("« é » (U+00E9) absent de la disposition du clavier"), std::string::npos) << diag;
    EXPECT_NE(diag.find("contrôle ARRÊTÉ : reprise locale"), std::string::npos) << diag;
}

TEST(ControleWayland, PortailQuiRefuseNArmeRien)
{
    Cas c({"--refuser"});
    const auto l = c.p.derouler("appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n" +
                                ligne_entree({{"type", "souris"}, {"x", 0.5}, {"y", 0.5}}) + "quitter 0\n");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","erreur":"accessibilite"})") << c.p.diagnostic();
    for (const auto& a : appels_lus(c.portail))
        EXPECT_FALSE(a["appel"].get<std::string>().starts_with("Notify")) << a;
    EXPECT_NE(c.p.diagnostic().find("contrôle REFUSÉ : portail de prise en main : autorisation"), std::string::npos)
        << c.p.diagnostic();
}

// A page sharing one window: where the portal offers windows, the session asks for one (and
// for the cursor beside the picture); the gestures are placed on that window's stream.
TEST(ControleWayland, UneFenetrePartageeEstLaSourceDuPortail)
{
    Cas c({"--fenetres"});
    const auto l = c.p.derouler("appeler main controle_demarrer {\"cible\":{\"surface\":\"window\"},\"textes\":null}\n"
                                "appeler main controle_zone {}\n" +
                                ligne_entree({{"type", "souris"}, {"x", 0.5}, {"y", 0.5}}) +
                                "appeler main controle_arreter {}\nquitter 0\n");
    ASSERT_EQ(l.size(), 4u) << c.p.diagnostic();
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << c.p.diagnostic();
    EXPECT_EQ(l[1], R"({"commande":"controle_zone","valeur":{"hauteur":600,"largeur":800,"x":0,"y":0}})");

    std::optional<json> choix;
    std::vector<json> gestes;
    for (const auto& a : appels_lus(c.portail)) {
        if (a["appel"] == "ScreenCast.SelectSources")
            choix = a["options"];
        if (a["appel"].get<std::string>().starts_with("Notify"))
            gestes.push_back(a);
    }
    ASSERT_TRUE(choix);
    EXPECT_EQ((*choix)["types"], 2);
    EXPECT_EQ((*choix)["multiple"], false);
    EXPECT_EQ((*choix)["cursor_mode"], 4);
    ASSERT_GE(gestes.size(), 1u);
    EXPECT_EQ(gestes[0], (json{{"appel", "NotifyPointerMotionAbsolute"}, {"valeurs", {48, 399.5, 299.5}}}));
}


// The portal's session lost otherwise than by the user: PipeWire down before the arm (the user
// is not asked to consent to screens that cannot come, and the page hears the cause), or the
// portal gone during control (the page hears that, not a local take-back).
TEST(ControleWayland, PipewireOuPortailPerdusSontDitsCommeTels)
{
    {
        Cas c({});
        c.p.pipewire.reset();
        const auto l = c.p.derouler("appeler main controle_demarrer {\"cible\":null,\"textes\":null}\nquitter 0\n");
        ASSERT_EQ(l.size(), 1u) << c.p.diagnostic();
        EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","erreur":"PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas"})")
            << c.p.diagnostic();
        for (const auto& a : appels_lus(c.portail))
            EXPECT_FALSE(a["appel"].get<std::string>().starts_with("RemoteDesktop")) << a;
    }
    Programme p;
    test::DossierTemporaire d;
    std::optional<test::PortailFactice> portail(std::in_place, d.chemin(), std::vector<std::string>{});
    p.preparer("dossier-choisi " + p.env.home().string() + "\n" +
               "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
               "jusqu-a false main controle_vivant {}\nquitter 0\n");
    test::Lancement appli({test::programme_brenza().string()}, p.env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return !test::lignes_fichier(p.reponses).empty(); }, 60s)) << p.diagnostic();
    portail.reset(); // the portal stops: its sessions go with it
    ASSERT_EQ(appli.fin(60s), 0) << appli.journal() << p.diagnostic();
    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 2u) << p.diagnostic();
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << p.diagnostic();
    EXPECT_EQ(p.evenements(), (std::vector<json>{{{"fin", true}, {"raison", "portail de prise en main disparu"}}}))
        << p.diagnostic();
    const auto scripts = test::lire_fichier(p.scripts);
    EXPECT_EQ(scripts.find("controleRepriseLocale"), std::string::npos) << scripts;
    const auto diag = p.diagnostic();
    EXPECT_EQ(diag.find("fermée par l'utilisateur"), std::string::npos) << diag;
    EXPECT_NE(diag.find("contrôle ARRÊTÉ : session du portail perdue : portail de prise en main disparu"),
              std::string::npos)
        << diag;
}
