// The capture on a Wayland session without PipeWire, or whose portal is missing, refuses, or
// gives no PipeWire remote: the page gets a clear error and no session starts (never a black
// picture). The stand-in portal (tests/support/wayland/portail_factice.py) answers on this
// test's own bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "appli/aiguilleur.hpp"
#include "commun.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "support/portail_factice.hpp"

using namespace zizuze;
using namespace essai_capture;
using namespace std::chrono_literals;
using json = nlohmann::json;

TEST(CapturePortail, PortailAbsentRefusOuSansPipewire)
{
    test::EnvironnementIsole env;
    env.definir("WAYLAND_DISPLAY", "zizuze-essai-absent");
    test::AppliEssai essai(reglages());
    armer_controle(essai);
    const json demarrer{{"reglages", {{"ecranDuControle", true}}}};

    // A portal, but no PipeWire to carry its streams: said at once, the portal not asked to
    // cast (it would wait for its stream for ever).
    {
        test::DossierTemporaire d;
        test::PortailFactice portail(d.chemin(), {});
        EXPECT_EQ(erreur(essai.appeler("main", "capture_native_demarrer", demarrer)),
                  "PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas");
        for (const auto& l : portail.lignes())
            EXPECT_EQ(l.find("ScreenCast.Start"), std::string::npos) << l;
    }
    // PipeWire of this test's own for the portal's streams below.
    test::PipewireEssai pipewire(env, false);

    struct Cas {
        std::vector<std::string> options;
        std::string attendu;
    };
    const Cas cas[] = {
        // The user (or the portal's policy) says no.
        {{"--refuser"}, "autorisation « Enregistrement de l'écran » absente"},
        // The portal agrees but hands out no PipeWire remote.
        {{}, "PipeWire du portail injoignable : GDBus.Error:org.freedesktop.portal.Error.NotAllowed: "
             "OpenPipeWireRemote"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.attendu);
        test::DossierTemporaire d;
        test::PortailFactice portail(d.chemin(), c.options);
        EXPECT_EQ(erreur(essai.appeler("main", "capture_native_demarrer", demarrer)), c.attendu);
        EXPECT_EQ(erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}})),
                  "aucune capture en cours");
        // Monitors asked for, the cursor in the picture, the token kept across sessions.
        auto l = portail.lignes();
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[1], R"({"appel": "ScreenCast.CreateSession"})");
        auto choix = json::parse(l[2]);
        EXPECT_EQ(choix["appel"], "ScreenCast.SelectSources");
        EXPECT_EQ(choix["options"]["types"], 1);
        EXPECT_EQ(choix["options"]["multiple"], true);
        EXPECT_EQ(choix["options"]["cursor_mode"], 2);
        EXPECT_EQ(choix["options"]["persist_mode"], 2);
        EXPECT_EQ(l[3], R"({"appel": "ScreenCast.Start"})");
        // The session the portal made does not outlive the failed start.
        EXPECT_TRUE(test::attendre([&] { return portail.lignes().back().find("\"Close\"") != std::string::npos; }, 5s))
            << portail.lignes().back();
    }
    // The accepted start above left its token; the refused one had none to give.
    auto jeton = essai.env().donnees() / "zizuze" / "capture_native" / "jeton-portail-capture";
    ASSERT_TRUE(std::filesystem::exists(jeton));
    EXPECT_EQ(test::lire_fichier(jeton), "jeton-factice-1");

    // No portal on this bus (last: the bus may start the system's own, which offers no cast
    // here and keeps the name).
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_demarrer", demarrer)),
              "portail de capture d'écran absent (org.freedesktop.portal.ScreenCast)");
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}})), "aucune capture en cours");
}


// A compositor that takes the connection and never answers (stuck), or none at all: no screen
// can be listed, and the page hears that no capture is possible, and why.
TEST(CapturePortail, UnCompositeurMuetRendLaCaptureImpossibleAvecSaRaison)
{
    test::AppliEssai essai(reglages());
    const char* d = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(d);
    // A listening socket nobody serves: the connection is taken, no answer ever comes.
    const auto prise = std::filesystem::path(d) / "zizuze-muet";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", prise.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << prise;
    ASSERT_EQ(listen(s, 4), 0);
    struct Cas {
        std::string affichage, raison;
    };
    for (const Cas& c : {Cas{"zizuze-muet", "bureau Wayland : pas de réponse du compositeur"},
                         Cas{"zizuze-essai-absent", "bureau Wayland injoignable (WAYLAND_DISPLAY)"}}) {
        SCOPED_TRACE(c.affichage);
        essai.env().definir("WAYLAND_DISPLAY", c.affichage);
        auto r = essai.appeler("main", "capture_native_etat", json::object());
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        EXPECT_EQ(r.valeur["possible"], false) << r.valeur;
        EXPECT_EQ(r.valeur["ecrans"], json::array()) << r.valeur;
        EXPECT_TRUE(r.valeur.value("raison", std::string()).starts_with(c.raison)) << r.valeur;
    }
    close(s);
}
