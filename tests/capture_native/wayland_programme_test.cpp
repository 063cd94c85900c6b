// brenza-desktop itself on a Wayland desktop of its own (headless sway, PipeWire, the wlroots
// portal; tests/support/wayland/session.sh), its windows through the X server of the test
// as XWayland would: the remote control takes the portal's screen, the capture reads it
// through PipeWire, and the H.264 of the packets shows the coloured window the desktop holds.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "video_des_paquets.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;
using essai_capture::video_des_paquets;

namespace {

constexpr int LECTURES_WAYLAND = 6;
constexpr int LARGEUR = 1280, HAUTEUR = 720;


struct Programme {
    test::EnvironnementIsole env;
    fs::path reponses = env.temporaire() / "reponses.jsonl";
    fs::path session = env.temporaire() / "wayland";
    std::string journal;
    std::optional<int> code;

    fs::path scripts = env.temporaire() / "scripts.jsonl";

    // Runs the program in the Wayland session with the scenario; the answers file holds the
    // rest. `pendant` runs while the program does (it may give the session orders).
    void lancer(const std::string& scenario, const std::function<void()>& pendant = {})
    {
        env.definir("ZIZUZE_SANS_TETE_SCRIPTS", scripts.string());
        env.definir("ZIZUZE_CADRE", "sans-tete");
        env.definir("BRENZA_URL", std::nullopt);
        env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
        env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
        fs::create_directories(env.donnees() / "zizuze");
        test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");
        const auto script = test::dossier_sources() / "tests" / "support" / "wayland" / "session.sh";
        test::Lancement appli({"/bin/bash", script.string(), session.string(),
                               std::to_string(LARGEUR) + "x" + std::to_string(HAUTEUR),
                               test::programme_brenza().string()},
                              env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        if (pendant)
            pendant();
        code = appli.fin(150s);
        journal = appli.journal();
        if (!code)
            appli.arreter();
    }

    // Until the program has answered n calls.
    void attendre_reponses(std::size_t n, std::chrono::seconds delai)
    {
        ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= n; }, delai))
            << n << " réponses attendues\n" << diagnostic();
    }

    // Once `vivante` calls have answered, the session's service ("pipewire", "portail") goes;
    // once `apres` have (within seconds, not once something gives up), it comes back.
    void couper(const std::string& service, std::size_t vivante, std::size_t apres)
    {
        ASSERT_NO_FATAL_FAILURE(attendre_reponses(vivante, 60s));
        ASSERT_NO_FATAL_FAILURE(ordonner(service + "-arreter"));
        ASSERT_NO_FATAL_FAILURE(attendre_reponses(apres, 20s));
        ASSERT_NO_FATAL_FAILURE(ordonner(service + "-relancer"));
    }

    // An order to the session (tests/support/wayland/session.sh), once it has taken the last.
    void ordonner(const std::string& ordre)
    {
        ASSERT_TRUE(test::attendre([&] { return !fs::exists(session / "ordre"); }, 20s)) << ordre;
        test::ecrire_fichier(session / "ordre", ordre);
        ASSERT_TRUE(test::attendre([&] { return !fs::exists(session / "ordre"); }, 20s)) << ordre;
    }

    // The events the main page got from the program, by name.
    std::vector<json> evenements(const std::string& nom) const { return test::evenements_page(scripts, "main", nom); }

    std::string diagnostic() const
    {
        std::string t = journal + "\n--- journal ---\n";
        std::error_code ec;
        if (fs::exists(env.donnees() / "zizuze" / "controle-diag.log", ec))
            t += test::lire_fichier(env.donnees() / "zizuze" / "controle-diag.log");
        for (const char* f : {"portail.log", "portail-wlr.log", "sway.log", "pipewire.log"})
            if (fs::exists(session / f, ec))
            {
                // Their last lines: what happened last is what went wrong.
                const auto texte = test::lire_fichier(session / f);
                t += std::string("\n--- ") + f + " ---\n" + texte.substr(texte.size() - std::min<std::size_t>(texte.size(), 4000));
            }
        return t;
    }
};

} // namespace

TEST(CaptureWayland, LePortailDonneLEcranDuBureauEnH264)
{
    Programme p;
    std::string scenario = "dossier-choisi " + p.env.home().string() + "\n" +
                           "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
                           "appeler main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}} -> c\n";
    for (int i = 0; i < LECTURES_WAYLAND; ++i)
        scenario += "appeler main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n";
    // The drawing overlay on the one screen the compositor has.
    scenario += "appeler main capture_native_arreter {}\n"
                "appeler main vitre_ouvrir {\"cible\":{\"surface\":\"monitor\",\"largeur\":1280,\"hauteur\":720},"
                "\"textes\":null}\n"
                "appeler main vitre_fermer {}\nquitter 0\n";
    ASSERT_NO_FATAL_FAILURE(p.lancer(scenario));
    ASSERT_EQ(p.code, 0) << p.diagnostic();

    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 2u + LECTURES_WAYLAND + 3) << p.diagnostic();
    EXPECT_EQ(l[2 + LECTURES_WAYLAND + 1], R"({"commande":"vitre_ouvrir","valeur":true})") << p.diagnostic();
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << p.diagnostic();
    // The wlroots portal has no remote control: the screen is shared, and the page knows that
    // gestures cannot be sent.
    const auto controle = p.evenements("controle");
    ASSERT_EQ(controle.size(), 1u) << p.diagnostic();
    EXPECT_EQ(controle[0]["gestes"], false);
    EXPECT_EQ(controle[0]["raison"], "pas de portail de prise en main sur ce bureau") << controle[0];
    const auto demarrage = json::parse(l[1]);
    ASSERT_TRUE(demarrage.contains("valeur")) << l[1] << p.diagnostic();
    // The portal's output, not the X server's 1920 × 1080 screen.
    EXPECT_EQ(demarrage["valeur"]["config"]["largeur"], LARGEUR);
    EXPECT_EQ(demarrage["valeur"]["config"]["hauteur"], HAUTEUR);
    EXPECT_EQ(demarrage["valeur"]["config"]["ecran"]["x"], 0);

    std::string video;
    int paquets_video = 0;
    for (int i = 0; i < LECTURES_WAYLAND; ++i) {
        const auto r = json::parse(l[2 + i]);
        ASSERT_TRUE(r.contains("octets")) << l[2 + i].substr(0, 300);
        auto octets = coquille::base64_decoder(r["octets"].get<std::string>());
        ASSERT_TRUE(octets) << l[2 + i].substr(0, 300);
        ASSERT_TRUE(video_des_paquets(*octets, video, paquets_video)) << i;
    }
    ASSERT_GE(paquets_video, 1) << p.diagnostic();
    const auto flux = p.env.temporaire() / "flux.h264";
    test::ecrire_fichier(flux, video);

    auto sonde = test::executer({"ffprobe", "-v", "error", "-f", "h264", "-show_frames", "-show_entries",
                                 "frame=key_frame,width,height", "-of", "json", flux.string()});
    ASSERT_EQ(sonde.code, 0) << sonde.erreurs;
    auto images = json::parse(sonde.sortie)["frames"];
    ASSERT_GE(images.size(), 1u) << sonde.sortie;
    EXPECT_EQ(images[0]["key_frame"], 1);
    int cles = 0;
    for (const auto& i : images)
        if (i["key_frame"] == 1) {
            ++cles;
            EXPECT_EQ(i["width"], LARGEUR);
            EXPECT_EQ(i["height"], HAUTEUR);
        }
    EXPECT_GE(cles, 1);

    // The first key frame as RGB: the orange window at 300, 200 (600 × 400) on the dark background.
    const auto rgb = p.env.temporaire() / "image.rgb";
    auto decodage = test::executer({"ffmpeg", "-v", "error", "-f", "h264", "-i", flux.string(), "-frames:v", "1",
                                    "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", rgb.string()});
    ASSERT_EQ(decodage.code, 0) << decodage.erreurs;
    const auto pixels = test::lire_fichier(rgb);
    ASSERT_EQ(pixels.size(), std::size_t(LARGEUR) * HAUTEUR * 3);
    auto pixel = [&](int x, int y) {
        const auto* o = reinterpret_cast<const std::uint8_t*>(pixels.data()) + (std::size_t(y) * LARGEUR + x) * 3;
        return std::array<int, 3>{o[0], o[1], o[2]};
    };
    auto proche = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 24)
                return false;
        return true;
    };
    const std::array<int, 3> orange{255, 136, 0}, fond{32, 48, 64};
    for (auto [x, y] : {std::pair{600, 400}, {320, 220}, {880, 580}})
        EXPECT_TRUE(proche(pixel(x, y), orange)) << x << "," << y << " : " << pixel(x, y)[0] << " "
                                                 << pixel(x, y)[1] << " " << pixel(x, y)[2];
    for (auto [x, y] : {std::pair{100, 100}, {280, 400}, {920, 400}, {600, 620}})
        EXPECT_TRUE(proche(pixel(x, y), fond)) << x << "," << y << " : " << pixel(x, y)[0] << " "
                                               << pixel(x, y)[1] << " " << pixel(x, y)[2];

    // The portal's restore token is kept for the next session, readable by the user alone.
    const auto jeton = p.env.donnees() / "zizuze" / "capture_native" / "jeton-portail-capture";
    ASSERT_TRUE(fs::exists(jeton)) << p.diagnostic();
    EXPECT_FALSE(test::lire_fichier(jeton).empty());
    EXPECT_EQ(fs::status(jeton).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const auto diag = test::lire_fichier(p.env.donnees() / "zizuze" / "controle-diag.log");
    EXPECT_NE(diag.find("capture native Wayland : session 1 ouverte"), std::string::npos) << diag;
    // The control's zone and the overlay's screen come from the compositor: the capture's is
    // the only portal session (each would show a dialog on other desktops).
    std::size_t sessions = 0;
    for (auto i = diag.find("portail : session de capture ouverte"); i != std::string::npos;
         i = diag.find("portail : session de capture ouverte", i + 1))
        ++sessions;
    EXPECT_EQ(sessions, 1u) << diag;
    EXPECT_NE(p.journal.find("[vitre] écrans : [(1.0, (0, 0), (1280, 720))]"), std::string::npos) << p.journal;
}

// With the GNOME back end also known to the portal (remote control offered that sway cannot
// give): the screen list comes from the compositor before any portal session, control is
// armed without gestures and the page is told so; PipeWire stopped mid-capture ends the
// capture with an error the page gets at once, and a new capture starts once it is back.
TEST(CaptureWayland, FluxPerduFinitLaCaptureEtLaSuivanteRepart)
{
    Programme p;
    p.env.definir("ZIZUZE_PORTAIL_GNOME", "1");
    // A second output at 1280, 100, at scale 2: 800 × 600 pixels, 400 × 300 on the desktop.
    p.env.definir("ZIZUZE_SORTIE_2", "800x600 1280 100 2");
    const std::string lire = "main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n";
    const std::string scenario =
        "dossier-choisi " + p.env.home().string() + "\n" +
        "appeler main capture_native_etat {}\n"
        "appeler main capture_native_sonder {}\n"
        "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
        "toutes 1000 main controle_vivant {}\n"
        "appeler main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}} -> c\n"
        "appeler " + lire + "appeler " + lire +
        "jusqu-a terminée " + lire +
        "appeler main capture_native_lire {\"attenteMs\":0}\n"
        "jusqu-a config main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}} -> d\n"
        "jusqu-a \"octets\":\"Bw main capture_native_lire {\"attenteMs\":1000,\"session\":\"$d.session\"}\n"
        "appeler main capture_native_arreter {}\nquitter 0\n";
    // Two reads of a live capture, then PipeWire goes until the page's error.
    ASSERT_NO_FATAL_FAILURE(p.lancer(scenario, [&] { p.couper("pipewire", 6, 7); }));
    ASSERT_EQ(p.code, 0) << p.diagnostic();
    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 11u) << p.diagnostic();

    // The compositor's outputs, where it puts them, before any capture and without a portal
    // session of its own.
    const auto etat = json::parse(l[0]);
    ASSERT_EQ(etat["valeur"]["ecrans"].size(), 2u) << l[0];
    const auto ecran = [&](std::size_t i) {
        const auto& e = etat["valeur"]["ecrans"][i];
        return std::array<int, 4>{e["x"].get<int>(), e["y"].get<int>(), e["largeur"].get<int>(), e["hauteur"].get<int>()};
    };
    EXPECT_EQ(ecran(0), (std::array<int, 4>{0, 0, LARGEUR, HAUTEUR})) << l[0];
    EXPECT_EQ(ecran(1), (std::array<int, 4>{1280, 100, 400, 300})) << l[0];
    EXPECT_EQ(etat["valeur"]["ecrans"][0]["principal"], true) << l[0];
    // The wlroots portal draws the cursor in the picture: no pointer packets beside it.
    EXPECT_EQ(etat["valeur"]["curseurAppel"], false) << l[0];

    // No remote control here, yet the screen is shared, and the page knows gestures cannot go.
    EXPECT_EQ(l[2], R"({"commande":"controle_demarrer","valeur":true})") << p.diagnostic();
    const auto controle = p.evenements("controle");
    ASSERT_EQ(controle.size(), 1u) << p.diagnostic();
    EXPECT_EQ(controle[0]["gestes"], false);
    // The portal offers remote control here: its session is what could not be made.
    EXPECT_EQ(controle[0]["raison"], "portail de prise en main sans service pour ce bureau (la session n'a pas pu être créée)")
        << controle[0];

    const auto c = json::parse(l[3]);
    ASSERT_TRUE(c.contains("valeur")) << l[3] << p.diagnostic();
    EXPECT_EQ(c["valeur"]["config"]["largeur"], LARGEUR);
    for (int i : {4, 5})
        EXPECT_TRUE(json::parse(l[i]).contains("octets")) << l[i].substr(0, 300);

    // PipeWire gone: the page's read says so, the page got the event, and nothing runs.
    const auto fin = json::parse(l[6]);
    ASSERT_TRUE(fin.contains("erreur")) << l[6];
    EXPECT_TRUE(fin["erreur"].get<std::string>().starts_with("capture terminée : ")) << l[6];
    const auto capture = p.evenements("capture-native");
    ASSERT_GE(capture.size(), 1u) << p.diagnostic();
    EXPECT_EQ(capture[0]["session"], c["valeur"]["session"]);
    EXPECT_EQ(capture[0]["erreur"], fin["erreur"]);
    EXPECT_EQ(l[7], R"({"commande":"capture_native_lire","erreur":"aucune capture en cours"})");

    // PipeWire back: a new capture, whose packets come.
    const auto d = json::parse(l[8]);
    ASSERT_TRUE(d.contains("valeur")) << l[8] << p.diagnostic();
    // (the starts tried while PipeWire was away failed at once, each using up its number)
    EXPECT_GT(d["valeur"]["session"].get<int>(), c["valeur"]["session"].get<int>()) << l[8];
    EXPECT_TRUE(json::parse(l[9]).contains("octets")) << l[9].substr(0, 300) << p.diagnostic();

    // The journal speaks of the portal, not of X11.
    const auto diag = test::lire_fichier(p.env.donnees() / "zizuze" / "controle-diag.log");
    // What this desktop can do: the GNOME portal installed cannot make its sessions under sway.
    EXPECT_NE(diag.find("capture Wayland par le portail de bureau (ScreenCast, PipeWire) possible sur [(0, 0, 1280, 720), "
                        "(1280, 100, 400, 300)], encodeur libx264 ; prise en main impossible : portail de prise en "
                        "main sans service pour ce bureau (la session n'a pas pu être créée)"),
              std::string::npos)
        << diag;
    EXPECT_EQ(diag.find("capture X11"), std::string::npos) << diag;
}

// The portal itself gone mid-capture: the capture ends and the page is told so; the next start
// answers at once while the portal is away. Once it is back, the wlroots back end, left with
// the session the dead front end never closed, gives the new one no picture: the start says
// the screen-sharing service must be restarted, and once it is a capture starts.
TEST(CaptureWayland, PortailPerduFinitLaCaptureSansFaireAttendreLaSuivante)
{
    Programme p;
    const std::string demarrer = "main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}}";
    const std::string scenario = "dossier-choisi " + p.env.home().string() + "\n" +
                                 "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
                                 "toutes 1000 main controle_vivant {}\n"
                                 "appeler " + demarrer + " -> c\n"
                                 "appeler main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n"
                                 "jusqu-a terminée main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n"
                                 "appeler " + demarrer + "\n"
                                 "jusqu-a redémarré " + demarrer + "\n"
                                 "jusqu-a config " + demarrer + "\n"
                                 "appeler main capture_native_arreter {}\nquitter 0\n";
    // One read of a live capture, then the portal goes until the page's error and the answer of
    // the next start (not after the portal's two minutes); the screen sharing (back and front
    // ends) is restarted once the page was told to.
    ASSERT_NO_FATAL_FAILURE(p.lancer(scenario, [&] {
        ASSERT_NO_FATAL_FAILURE(p.couper("portail", 3, 5));
        ASSERT_NO_FATAL_FAILURE(p.attendre_reponses(6, 60s));
        ASSERT_NO_FATAL_FAILURE(p.ordonner("partage-relancer"));
    }));
    ASSERT_EQ(p.code, 0) << p.diagnostic();
    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 8u) << p.diagnostic();
    const auto c = json::parse(l[1]);
    ASSERT_TRUE(c.contains("valeur")) << l[1] << p.diagnostic();
    EXPECT_EQ(l[3], R"({"commande":"capture_native_lire","erreur":"capture terminée : portail de capture d'écran disparu"})")
        << p.diagnostic();
    const auto capture = p.evenements("capture-native");
    ASSERT_EQ(capture.size(), 1u) << p.diagnostic();
    EXPECT_EQ(capture[0]["session"], c["valeur"]["session"]);
    EXPECT_EQ(l[4], R"x({"commande":"capture_native_demarrer","erreur":"portail de capture d'écran absent (org.freedesktop.portal.ScreenCast)"})x");
    // The bound told is the stream's: 10 s once its format is agreed, 15 s for an agreement that
    // never comes.
    EXPECT_TRUE(l[5] == R"({"commande":"capture_native_demarrer","erreur":"aucune image de l'écran en 10 s : le service de partage d'écran du bureau doit être redémarré"})" ||
                l[5] == R"({"commande":"capture_native_demarrer","erreur":"aucune image de l'écran en 15 s : le service de partage d'écran du bureau doit être redémarré"})")
        << l[5] << p.diagnostic();
    EXPECT_TRUE(json::parse(l[6]).contains("valeur")) << l[6] << p.diagnostic();
}

// PipeWire gone before any capture (none ran to see it go): the start says so within seconds
// rather than after the portal's two minutes, and a capture starts once PipeWire is back.
TEST(CaptureWayland, SansPipewireLeDemarrageRepondAussitotPuisRepart)
{
    Programme p;
    p.env.definir("ZIZUZE_SANS_PIPEWIRE", "1");
    const std::string demarrer = "main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}}";
    const std::string scenario =
        "dossier-choisi " + p.env.home().string() + "\n" +
        "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
        "toutes 1000 main controle_vivant {}\n"
        "appeler " + demarrer + "\n"
        "appeler main capture_native_lire {\"attenteMs\":0}\n"
        "jusqu-a config " + demarrer + " -> d\n"
        "jusqu-a \"octets\":\"Bw main capture_native_lire {\"attenteMs\":1000,\"session\":\"$d.session\"}\n"
        "appeler main capture_native_arreter {}\nquitter 0\n";
    ASSERT_NO_FATAL_FAILURE(p.lancer(scenario, [&] {
        ASSERT_NO_FATAL_FAILURE(p.attendre_reponses(3, 20s));
        ASSERT_NO_FATAL_FAILURE(p.ordonner("pipewire-relancer"));
    }));
    ASSERT_EQ(p.code, 0) << p.diagnostic();
    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 6u) << p.diagnostic();
    EXPECT_EQ(l[1], R"({"commande":"capture_native_demarrer","erreur":"PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas"})");
    EXPECT_EQ(l[2], R"({"commande":"capture_native_lire","erreur":"aucune capture en cours"})");
    const auto d = json::parse(l[3]);
    ASSERT_TRUE(d.contains("valeur")) << l[3] << p.diagnostic();
    EXPECT_EQ(d["valeur"]["config"]["largeur"], LARGEUR);
    EXPECT_TRUE(json::parse(l[4]).contains("octets")) << l[4].substr(0, 300) << p.diagnostic();
}

// PipeWire back by itself, the wlroots back end still holding its dead connection to it: the
// start says at once that the screen-sharing service must be restarted (not after the
// portal's two minutes), and once it is, a capture gives its pictures.
TEST(CaptureWayland, PipewireRelanceSeulDemandeDeRedemarrerLePartage)
{
    Programme p;
    p.env.definir("ZIZUZE_SANS_PIPEWIRE", "1");
    const std::string demarrer = "main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}}";
    const std::string scenario =
        "dossier-choisi " + p.env.home().string() + "\n" +
        "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
        "toutes 1000 main controle_vivant {}\n"
        "appeler " + demarrer + "\n"
        "jusqu-a redémarré " + demarrer + "\n"
        "jusqu-a config " + demarrer + " -> d\n"
        "jusqu-a \"octets\":\"Bw main capture_native_lire {\"attenteMs\":1000,\"session\":\"$d.session\"}\n"
        "appeler main capture_native_arreter {}\nquitter 0\n";
    ASSERT_NO_FATAL_FAILURE(p.lancer(scenario, [&] {
        ASSERT_NO_FATAL_FAILURE(p.attendre_reponses(2, 20s));
        ASSERT_NO_FATAL_FAILURE(p.ordonner("pipewire-relancer-seul"));
        ASSERT_NO_FATAL_FAILURE(p.attendre_reponses(3, 20s));
        ASSERT_NO_FATAL_FAILURE(p.ordonner("wlr-relancer"));
    }));
    ASSERT_EQ(p.code, 0) << p.diagnostic();
    const auto l = test::lignes_fichier(p.reponses);
    ASSERT_EQ(l.size(), 6u) << p.diagnostic();
    EXPECT_EQ(l[1], R"({"commande":"capture_native_demarrer","erreur":"PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas"})");
    EXPECT_EQ(l[2], R"({"commande":"capture_native_demarrer","erreur":"le service de partage d'écran du bureau (xdg-desktop-portal-wlr) a perdu sa connexion à PipeWire : il doit être redémarré"})")
        << p.diagnostic();
    const auto d = json::parse(l[3]);
    ASSERT_TRUE(d.contains("valeur")) << l[3] << p.diagnostic();
    EXPECT_EQ(d["valeur"]["config"].value("curseurAPart", json()), false) << l[3];
    EXPECT_TRUE(json::parse(l[4]).contains("octets")) << l[4].substr(0, 300) << p.diagnostic();
}
