// The screen capture through the command dispatcher, on a real X server (Xvfb 1920x1080):
// packets, the H.264 stream decoded by ffprobe, pointer packets, orders and the watcher.
#include <gtest/gtest.h>

#include <thread>

#include <X11/Xlib.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "appli/aiguilleur.hpp"
#include "capture_native/erreurs_x11.hpp"
#include "commun.hpp"

using namespace zizuze;
using namespace essai_capture;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// Xvfb starts afresh (pointer centred) whenever its last client leaves: the test keeps one.
struct Connexion {
    Display* d = XOpenDisplay(nullptr);
    ~Connexion()
    {
        if (d)
            XCloseDisplay(d);
    }
};

void deplacer_pointeur(Display* d, int x, int y)
{
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

// A window that the capture must see appear (and a damage event to wake it).
void dessiner_fenetre()
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 200, 600, 400, 0, 0, 0xFF8800);
    XMapWindow(d, w);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    XCloseDisplay(d); // the window goes with the connection: damage again
}

} // namespace

int erreurs_ailleurs = 0;

int gestionnaire_essai(Display*, XErrorEvent*)
{
    ++erreurs_ailleurs;
    return 0;
}

// Runs first: the handler in place before the capture's is the one other connections keep.
TEST(CaptureX11, ErreursDesConnexionsDeLaCapture)
{
    XSetErrorHandler(gestionnaire_essai);
    Connexion nous, autre;
    ASSERT_TRUE(nous.d && autre.d);
    {
        capture_native::ConnexionProtegee garde(nous.d);
        XMapWindow(nous.d, 0x7ffffff); // no such window: BadWindow
        XSync(nous.d, False);
        EXPECT_EQ(garde.erreurs(), 1u);
        EXPECT_EQ(erreurs_ailleurs, 0);
        XMapWindow(autre.d, 0x7ffffff);
        XSync(autre.d, False);
        EXPECT_EQ(erreurs_ailleurs, 1);
        EXPECT_EQ(garde.erreurs(), 1u);
    }
    XMapWindow(nous.d, 0x7ffffff); // once let go, the connection is no longer ours
    XSync(nous.d, False);
    EXPECT_EQ(erreurs_ailleurs, 2);
}

TEST(CaptureX11, SessionEntiere)
{
    Connexion x;
    ASSERT_NE(x.d, nullptr);
    test::AppliEssai essai(reglages());
    auto journal = activer_journal(essai);
    essai.fenetre("main");
    deplacer_pointeur(x.d, 100, 200);

    // Refusals that start nothing.
    struct Cas {
        std::string fenetre;
        json reglages;
        std::string attendu;
    } refus[] = {
        {"main", {{"partage", "x"}, {"ecranDuControle", true}}, "partage : jeton inconnu ou expiré"},
        {"main", json::object(), "capture native : prise en main en appel seulement"},
        {"main", {{"ecranDuControle", "oui"}}, "capture native : prise en main en appel seulement"},
    };
    for (const auto& c : refus)
        EXPECT_EQ(erreur(essai.appeler(c.fenetre, "capture_native_demarrer", json{{"reglages", c.reglages}})),
                  c.attendu)
            << c.reglages;
    for (const char* commande : {"capture_native_demarrer", "capture_native_lire", "capture_native_arreter",
                                 "capture_native_regler", "capture_native_etat", "son_mac_demarrer"}) {
        // Past the access check, the commands still answer only the main window.
        std::promise<cadre::ReponseIpc> p;
        auto f = p.get_future();
        cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p.set_value(r); }), {}};
        appel.requete.commande = commande;
        appel.requete.fenetre = "note-1";
        appel.requete.corps = json{{"attenteMs", 0}, {"session", 1}, {"reglages", {{"ecranDuControle", true}}}};
        ASSERT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
        EXPECT_EQ(erreur(f.get()), "réservé à la fenêtre principale") << commande;
    }
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}})),
              "aucune prise en main acceptée en cours");
    armer_controle(essai);
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}})), "aucune capture en cours");
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_regler", json{{"ordres", {{"imageCle", true}}}})),
              "aucune capture en cours");

    auto r = essai.appeler("main", "capture_native_demarrer",
                           json{{"reglages", {{"ecranDuControle", true}, {"ips", 30}, {"hauteurMax", 720}}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto session = r.valeur["session"].get<std::uint64_t>();
    const auto& config = r.valeur["config"];
    EXPECT_EQ(config["largeur"], 1280);
    EXPECT_EQ(config["hauteur"], 720);
    EXPECT_EQ(config["capture"], (json{{"largeur", 1920}, {"hauteur", 1080}}));
    EXPECT_EQ(config["ips"], 30);
    EXPECT_EQ(config["debitKbps"], 12000);
    EXPECT_EQ(config["codec"], "h264");
    EXPECT_EQ(config["ecran"]["nom"], "Écran 1");

    // A capital-letter codec is refused without stopping the running session.
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_demarrer",
                                   json{{"reglages", {{"ecranDuControle", true}, {"codec", "H264"}}}})),
              "codec refusé (H.264 seulement sur Mac)");
    EXPECT_NE(test::lire_fichier(journal).find("capture native X11 : codec « H264 » refusé (libx264 : H.264 seulement)"),
              std::string::npos);
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}, {"session", session + 5}})),
              "une autre capture est en cours");

    std::vector<std::uint8_t> video;
    std::vector<Paquet> tous;
    std::optional<std::uint16_t> point_x, point_y;
    bool cle_demandee = false, cle_apres_ordre = false;
    std::uint32_t seq_precedente = 0;
    auto fin = std::chrono::steady_clock::now() + 3s;
    int lectures = 0;
    while (std::chrono::steady_clock::now() < fin) {
        auto l = essai.appeler("main", "capture_native_lire", json{{"attenteMs", 500}, {"session", session}});
        ASSERT_EQ(l.sorte, cadre::ReponseIpc::Sorte::octets) << l.erreur;
        if (l.octets.empty())
            continue;
        auto paquets = decouper(l.octets);
        ASSERT_FALSE(paquets.empty());
        EXPECT_EQ(paquets[0].type, 7);
        EXPECT_EQ(paquets[0].charge.size(), 8u);
        for (std::size_t i = 1; i < paquets.size(); ++i) {
            const auto& p = paquets[i];
            EXPECT_NE(p.type, 7) << "l'heure de lecture n'ouvre que la réponse";
            if (p.type == 1) {
                ASSERT_GT(p.charge.size(), 17u);
                auto seq = lire_le<std::uint32_t>(p.charge, 1);
                EXPECT_EQ(seq, seq_precedente + 1);
                seq_precedente = seq;
                if (cle_demandee && p.charge[0] == 1)
                    cle_apres_ordre = true;
                video.insert(video.end(), p.charge.begin() + 17, p.charge.end());
            } else if (p.type == 4) {
                point_x = lire_le<std::uint16_t>(p.charge, 4);
                point_y = lire_le<std::uint16_t>(p.charge, 6);
                auto l4 = lire_le<std::uint16_t>(p.charge, 0), h4 = lire_le<std::uint16_t>(p.charge, 2);
                EXPECT_EQ(p.charge.size(), 8u + std::size_t(l4) * h4 * 4);
            } else if (p.type == 3) {
                ASSERT_EQ(p.charge.size(), 9u);
                if (point_x) {
                    EXPECT_EQ(lire_le<std::int32_t>(p.charge, 0), 100 - *point_x);
                    EXPECT_EQ(lire_le<std::int32_t>(p.charge, 4), 200 - *point_y);
                }
                EXPECT_EQ(p.charge[8], 1);
            }
            tous.push_back(p);
        }
        if (++lectures == 2) {
            dessiner_fenetre();
            auto o = essai.appeler("main", "capture_native_regler", json{{"ordres", {{"imageCle", true}}}});
            EXPECT_EQ(o.sorte, cadre::ReponseIpc::Sorte::valeur) << o.erreur;
            cle_demandee = true;
        }
    }
    auto compter = [&](std::uint8_t t) { return std::ranges::count_if(tous, [t](auto& p) { return p.type == t; }); };
    EXPECT_GE(compter(1), 3);
    EXPECT_GE(compter(3), 2);
    EXPECT_GE(compter(4), 1);
    EXPECT_TRUE(cle_apres_ordre);

    // ffprobe decodes what the page would hand its decoder: first a key frame at 1280x720.
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "flux.h264", std::string(video.begin(), video.end()));
    auto p = test::executer({"ffprobe", "-v", "error", "-f", "h264", "-show_frames", "-show_entries",
                             "frame=key_frame,width,height", "-of", "json", (d / "flux.h264").string()});
    ASSERT_EQ(p.code, 0) << p.erreurs;
    auto images = json::parse(p.sortie)["frames"];
    ASSERT_GE(images.size(), 3u);
    EXPECT_EQ(images[0]["key_frame"], 1);
    EXPECT_EQ(images[0]["width"], 1280);
    EXPECT_EQ(images[0]["height"], 720);

    auto etat = essai.appeler("main", "capture_native_etat", json::object());
    ASSERT_EQ(etat.sorte, cadre::ReponseIpc::Sorte::valeur) << etat.erreur;
    // The screens a start can capture, as the start answer lists them.
    const json ecran{{"index", 0}, {"nom", "Écran 1"}, {"x", 0},          {"y", 0},
                     {"largeur", 1920}, {"hauteur", 1080}, {"principal", true}};
    EXPECT_EQ(config["ecrans"], json::array({ecran}));
    EXPECT_EQ(etat.valeur, (json{{"possible", true}, {"actif", true}, {"curseurAppel", true},
                                 {"ecrans", json::array({ecran})}, {"encodeurs", {{"h264", {"libx264"}}}}}));

    // A second start replaces the first with the next number.
    auto r2 = essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    ASSERT_EQ(r2.sorte, cadre::ReponseIpc::Sorte::valeur) << r2.erreur;
    EXPECT_EQ(r2.valeur["session"], session + 1);
    EXPECT_EQ(r2.valeur["config"]["largeur"], 1920);
    EXPECT_EQ(essai.appeler("main", "capture_native_arreter", json{{"session", session}}).valeur, nullptr);
    EXPECT_EQ(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}, {"session", session + 1}}).sorte,
              cadre::ReponseIpc::Sorte::octets);

    // A page that stops reading loses its session after more than 5 s.
    std::this_thread::sleep_for(7500ms);
    EXPECT_EQ(erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}})), "aucune capture en cours");
    auto texte = test::lire_fichier(journal);
    EXPECT_NE(texte.find(fmt::format("capture native : session {} arrêtée (redémarrage)", session)), std::string::npos);
    EXPECT_NE(texte.find(fmt::format("capture native : session {} arrêtée (la page ne lit plus)", session + 1)),
              std::string::npos)
        << texte;
    EXPECT_NE(texte.find(fmt::format("capture native X11 : session {} ouverte (prise en main en appel)", session)),
              std::string::npos);
    EXPECT_NE(texte.find("capture native X11 : démarrée {\"capture\""), std::string::npos) << texte;
    // Every line tells what ran here: nothing speaks of another system.
    for (const char* ailleurs : {"mac", "Mac", "Windows"})
        EXPECT_EQ(texte.find(ailleurs), std::string::npos) << ailleurs << "\n" << texte;

    EXPECT_EQ(essai.appeler("main", "capture_native_repli", json{{"raison", "refus\x01 de l'écran"}}).valeur, nullptr);
    EXPECT_NE(test::lire_fichier(journal).find(
                  "capture native : REPLI sur la capture habituelle (getDisplayMedia) : refus de l'écran"),
              std::string::npos);
    EXPECT_EQ(essai.finir(), 0);
}
