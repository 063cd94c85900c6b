// The capture on a Wayland session without PipeWire, or whose portal is missing, refuses, or
// gives no PipeWire remote: the page gets a clear error and no session starts (never a black
// picture). The stand-in portal (tests/support/wayland/portail_factice.py) answers on this test's own bus.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "appli/aiguilleur.hpp"
#include "commun.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace essai_capture;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// The stand-in portal, for the life of a case; its calls in a JSON-lines file.
struct PortailFactice {
    std::filesystem::path appels;
    pid_t pid = -1;

    PortailFactice(const std::filesystem::path& dossier, std::vector<std::string> options) : appels(dossier / "appels.jsonl")
    {
        const auto script = test::dossier_sources() / "tests" / "support" / "wayland" / "portail_factice.py";
        std::vector<std::string> args{"/usr/bin/python3", script.string(), appels.string()};
        args.insert(args.end(), options.begin(), options.end());
        pid = fork();
        if (pid == 0) {
            std::vector<char*> v;
            for (auto& a : args)
                v.push_back(a.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
        EXPECT_TRUE(test::attendre([&] {
            auto l = test::lignes_fichier(appels);
            return !l.empty() && l[0] == R"({"appel": "pret"})";
        }, 20s));
    }
    ~PortailFactice()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::vector<std::string> lignes() const { return test::lignes_fichier(appels); }
};

} // namespace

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
        PortailFactice portail(d.chemin(), {});
        const auto e = erreur(essai.appeler("main", "capture_native_demarrer", demarrer));
        EXPECT_TRUE(e.starts_with("PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas"))
            << e;
        for (const auto& l : portail.lignes())
            EXPECT_EQ(l.find("ScreenCast.Start"), std::string::npos) << l;
    }
    // PipeWire of this test's own, in its runtime folder, for the portal's streams below.
    const std::filesystem::path execution = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::create_directories(execution);
    test::Lancement pipewire({"/usr/bin/pipewire"}, env.temporaire() / "pipewire.log");
    ASSERT_TRUE(test::attendre([&] { return std::filesystem::exists(execution / "pipewire-0"); }, 20s,
                               "la prise de PipeWire"))
        << pipewire.journal();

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
        PortailFactice portail(d.chemin(), c.options);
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
