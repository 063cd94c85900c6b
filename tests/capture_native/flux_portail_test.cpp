// A portal whose streams are real PipeWire nodes and which sends the cursor beside the picture
// (as GNOME's does): the stream's cursor metadata reaches the page as pointer packets, the
// portal closing its session (the user stopping the share) ends the capture, and a shared
// window is the portal's window source. Its own session bus: a bus whose portal name the
// system's own portal took cannot serve the stand-in.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

#include <nlohmann/json.hpp>

#include "capture_native/ecran_portail.hpp"
#include "commun.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "support/portail_factice.hpp"

using namespace zizuze;
using namespace essai_capture;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// The application (its remote control armed), the stand-in portal whose streams are a
// PipeWire node, PipeWire and the source of that node.
struct FluxEssai {
    test::EnvironnementIsole env;
    std::filesystem::path noeud = env.temporaire() / "noeud";
    std::filesystem::path scripts = env.temporaire() / "scripts.jsonl";
    // The application's own folders first: PipeWire's socket goes in its runtime folder.
    test::AppliEssai essai{reglages()};
    // The portal's name before WirePlumber, whose look for a portal would start the system's own.
    test::DossierTemporaire d;
    test::PortailFactice portail;
    test::PipewireEssai pipewire{env, true};
    test::Lancement source;

    // `sorte`: what the source's stream is like (tests/capture_native/flux_curseur.cpp).
    explicit FluxEssai(std::vector<std::string> options, const std::string& sorte = "")
        : portail(d.chemin(), [&] {
              options.insert(options.end(), {"--pipewire", noeud.string()});
              return options;
          }()),
          source([&] {
              std::vector<std::string> a{CHEMIN_FLUX_CURSEUR, noeud.string()};
              if (!sorte.empty())
                  a.push_back(sorte);
              return a;
          }(), env.temporaire() / "flux.log")
    {
        env.definir("WAYLAND_DISPLAY", "zizuze-essai-absent");
        env.definir("ZIZUZE_SANS_TETE_SCRIPTS", scripts.string());
        essai.fenetre("main");
        armer_controle(essai);
        EXPECT_TRUE(test::attendre([&] { return std::filesystem::exists(noeud); }, 20s, "le nœud du flux d'essai"))
            << source.journal();
    }
};

} // namespace

// The cursor's image, and where it is on the screen (the stream's 320 × 240 pixels stretched to
// the portal's 1920 × 1080 screen), beside the screen's pictures; then the portal closes the
// session while its stream still runs.
TEST(CapturePortail, LeCurseurArriveAPartEtLaSessionFermeeFinitLaCapture)
{
    FluxEssai f({});
    auto& essai = f.essai;
    const auto& scripts = f.scripts;
    auto& portail = f.portail;
    auto r = essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    const auto session = r.valeur["session"].get<std::uint64_t>();
    std::optional<Paquet> image, position;
    bool video = false;
    const auto fin = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < fin && !(image && position && video)) {
        auto l = essai.appeler("main", "capture_native_lire", json{{"attenteMs", 500}, {"session", session}});
        ASSERT_EQ(l.sorte, cadre::ReponseIpc::Sorte::octets) << l.erreur;
        for (auto& p : decouper(l.octets))
            if (p.type == 4)
                image = p;
            else if (p.type == 3)
                position = p;
            else if (p.type == 1)
                video = true;
    }
    ASSERT_TRUE(image) << "aucune image du curseur en 10 s\n" << f.source.journal();
    ASSERT_TRUE(position) << "aucune position du curseur en 10 s";
    EXPECT_TRUE(video) << "aucune image de l'écran en 10 s";
    // 16 × 16, hot spot 2, 3, opaque red.
    ASSERT_EQ(image->charge.size(), 8u + 16 * 16 * 4);
    EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 0), 16);
    EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 2), 16);
    EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 4), 2);
    EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 6), 3);
    for (std::size_t i = 8; i < image->charge.size(); i += 4)
        ASSERT_EQ((std::array<int, 4>{image->charge[i], image->charge[i + 1], image->charge[i + 2], image->charge[i + 3]}),
                  (std::array<int, 4>{255, 0, 0, 255}))
            << i;
    // The image's corner on the screen: (100 - 2) × 6, (80 - 3) × 4.5.
    ASSERT_EQ(position->charge.size(), 9u);
    EXPECT_EQ(lire_le<std::int32_t>(position->charge, 0), 588);
    EXPECT_EQ(lire_le<std::int32_t>(position->charge, 4), 347);
    EXPECT_EQ(position->charge[8], 1);

    // The user ends the share in the desktop's own controls: the page is told within seconds,
    // and a new capture starts at once.
    ASSERT_EQ(kill(portail.pid, SIGUSR1), 0);
    const std::string texte = "capture terminée : session du portail fermée";
    EXPECT_TRUE(test::attendre([&] {
        return erreur(essai.appeler("main", "capture_native_lire", json{{"attenteMs", 200}, {"session", session}})) == texte;
    }, 10s, "la fin de la capture"));
    EXPECT_TRUE(test::attendre([&] { return !test::evenements_page(scripts, "main", "capture-native").empty(); }, 10s,
                               "l'événement de la page"));
    EXPECT_EQ(test::evenements_page(scripts, "main", "capture-native"),
              (std::vector<json>{{{"erreur", texte}, {"session", session}}}));
    auto nouvelle = essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    ASSERT_EQ(nouvelle.sorte, cadre::ReponseIpc::Sorte::valeur) << nouvelle.erreur;
    EXPECT_GT(nouvelle.valeur["session"].get<std::uint64_t>(), session);
    EXPECT_EQ(essai.appeler("main", "capture_native_arreter", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
}

// A page sharing one window on a desktop without remote control: the capture's own portal
// session asks for the portal's window source, and the picture is that window.
TEST(CapturePortail, UneFenetrePartageeSansPriseEnMainEstLaSourceDuPortail)
{
    FluxEssai f({"--fenetres", "--sans-telecommande"});
    (*f.essai.appli().etat<controle::EtatControle>()->session.verrouiller())->fenetre = true;
    auto r = f.essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur["config"]["capture"], (json{{"largeur", 800}, {"hauteur", 600}})) << r.valeur;
    std::optional<json> choix;
    for (const auto& l : f.portail.lignes())
        if (auto a = json::parse(l); a["appel"] == "ScreenCast.SelectSources")
            choix = a["options"];
    ASSERT_TRUE(choix);
    EXPECT_EQ((*choix)["types"], 2);
    EXPECT_EQ((*choix)["cursor_mode"], 4);
    bool video = false;
    const auto fin = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < fin && !video) {
        auto l = f.essai.appeler("main", "capture_native_lire",
                                 json{{"attenteMs", 500}, {"session", r.valeur["session"]}});
        ASSERT_EQ(l.sorte, cadre::ReponseIpc::Sorte::octets) << l.erreur;
        for (auto& p : decouper(l.octets))
            video = video || p.type == 1;
    }
    EXPECT_TRUE(video) << "aucune image de la fenêtre en 10 s";
    EXPECT_FALSE(r.valeur["config"].contains("ecranAuLieuDeFenetre")) << r.valeur;
}

// Where the portal offers no window, the whole screen is shared, and the start says so.
TEST(CapturePortail, UneFenetreDemandeeSansFenetresDuPortailDonneLEcranEtLeDit)
{
    FluxEssai f({"--sans-telecommande"});
    (*f.essai.appli().etat<controle::EtatControle>()->session.verrouiller())->fenetre = true;
    auto r = f.essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur["config"]["capture"], (json{{"largeur", 1920}, {"hauteur", 1080}})) << r.valeur;
    EXPECT_EQ(r.valeur["config"]["ecranAuLieuDeFenetre"], true) << r.valeur;
}

// The cursor reaches the page whatever the stream offers: a metadata region of GNOME's one
// size (384 × 384) with an image too big for the page, which gets it scaled down; or no
// metadata at all, where the capture asks the portal again for the cursor drawn in the
// picture and the start tells the page so.
TEST(CapturePortail, LeCurseurVientAPartOuDansLImageSelonLeFlux)
{
    struct Cas {
        std::string sorte;
        bool a_part;
    };
    for (const Cas& c : {Cas{"grand", true}, Cas{"sans-meta", false}}) {
        SCOPED_TRACE(c.sorte);
        FluxEssai f({}, c.sorte);
        auto r = f.essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        const auto config = r.valeur["config"];
        EXPECT_EQ(config.value("curseurAPart", json()), c.a_part) << config;
        std::vector<int> modes;
        for (const auto& l : f.portail.lignes())
            if (auto a = json::parse(l); a["appel"] == "ScreenCast.SelectSources")
                modes.push_back(a["options"]["cursor_mode"].get<int>());
        // Beside the picture first; drawn in it when the stream did not carry it.
        EXPECT_EQ(modes, (c.a_part ? std::vector<int>{4} : std::vector<int>{4, 2}));
        std::optional<Paquet> image, position;
        bool video = false;
        const auto fin = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < fin && !(video && (!c.a_part || (image && position)))) {
            auto l = f.essai.appeler("main", "capture_native_lire",
                                     json{{"attenteMs", 500}, {"session", r.valeur["session"]}});
            ASSERT_EQ(l.sorte, cadre::ReponseIpc::Sorte::octets) << l.erreur;
            for (auto& p : decouper(l.octets))
                if (p.type == 4)
                    image = p;
                else if (p.type == 3)
                    position = p;
                else if (p.type == 1)
                    video = true;
        }
        EXPECT_TRUE(video) << "aucune image de l'écran en 10 s";
        if (!c.a_part) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image) << "aucune image du curseur en 10 s\n" << f.source.journal();
        ASSERT_TRUE(position);
        // 300 × 200 to at most 256 wide, hot spot 2, 3 with it; still opaque red.
        ASSERT_EQ(image->charge.size(), 8u + 256 * 170 * 4);
        EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 0), 256);
        EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 2), 170);
        EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 4), 1);
        EXPECT_EQ(lire_le<std::uint16_t>(image->charge, 6), 2);
        EXPECT_EQ((std::array<int, 4>{image->charge[8], image->charge[9], image->charge[10], image->charge[11]}),
                  (std::array<int, 4>{255, 0, 0, 255}));
        // The image's corner is the pointer's tip less the hot spot sent with the image (the
        // scaled one): (100 - 1) stream pixels, six screen pixels each.
        EXPECT_EQ(lire_le<std::int32_t>(position->charge, 0), 594);
    }
}

// A portal whose start answers but whose stream never gives a buffer (its back end lost the
// screen): the start fails within seconds with what to do, and no capture runs.
TEST(CapturePortail, UnFluxSansImageFinitLeDemarrageAvecSaCause)
{
    FluxEssai f({}, "muet");
    auto r = f.essai.appeler("main", "capture_native_demarrer", json{{"reglages", {{"ecranDuControle", true}}}});
    EXPECT_EQ(erreur(r), "aucune image de l'écran en 10 s : le service de partage d'écran du bureau doit être redémarré");
    EXPECT_EQ(erreur(f.essai.appeler("main", "capture_native_lire", json{{"attenteMs", 0}})), "aucune capture en cours");
    // The portal session made for it does not outlive it.
    EXPECT_TRUE(test::attendre([&] { return f.portail.lignes().back().find("\"Close\"") != std::string::npos; }, 5s))
        << f.portail.lignes().back();
}

// A reader stopped while pictures come (a start giving up its first stream, the page's stop,
// the program's end) gives its thread back, start after start. Each stop runs on a thread of
// its own: one that does not come back within 20 s is a stop hung for good, and the case ends
// the program there, since nothing can free that thread.
TEST(CapturePortail, UnLecteurArreteEnPleinFluxRendLaMain)
{
    test::EnvironnementIsole env;
    const auto noeud = env.temporaire() / "noeud";
    test::PipewireEssai pipewire{env, true};
    test::Lancement source({CHEMIN_FLUX_CURSEUR, noeud.string()}, env.temporaire() / "flux.log");
    ASSERT_TRUE(test::attendre([&] { return std::filesystem::exists(noeud); }, 20s, "le nœud du flux d'essai"))
        << source.journal();
    const auto id = static_cast<std::uint32_t>(std::stoul(test::lire_fichier(noeud)));
    const auto prise = (pipewire.execution / "pipewire-0").string();
    for (int tour = 0; tour < 40; ++tour) {
        SCOPED_TRACE(tour);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, prise.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        capture_native::LectureNoeud lecture;
        lecture.largeur_sortie = 640;
        lecture.hauteur_sortie = 480;
        lecture.livrer = [](std::shared_ptr<const capture_native::ImageYuv>) {};
        // The cursor asked beside the picture, as a start does: its metadata makes the stream
        // agree on its buffers again once the format is known.
        lecture.curseur = capture_native::PuitsPaquets{std::make_shared<capture_native::FilePaquets>(),
                                                       std::make_shared<capture_native::OrdresEncodeur>()};
        lecture.largeur_ecran = 1920;
        lecture.hauteur_ecran = 1080;
        auto lecteur = capture_native::lire_noeud_pipewire(fd, id, std::move(lecture));
        ASSERT_TRUE(lecteur) << lecteur.error();
        // Stopped at every stage: while the stream agrees on its format and buffers, and while
        // pictures come.
        if (tour % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(tour * 7 % 150));
        else
            ASSERT_TRUE(test::attendre([&] { return capture_native::images_lues(**lecteur) > 0; }, 20s, "une image"))
                << source.journal();
        auto rendu = std::make_shared<std::atomic<bool>>(false);
        std::thread([l = std::move(*lecteur), rendu]() mutable {
            l.reset();
            rendu->store(true);
        }).detach();
        if (!test::attendre([&] { return rendu->load(); }, 20s, "la fin d'une lecture en plein flux")) {
            std::fprintf(stderr, "tour %d : l'arrêt d'une lecture en plein flux ne rend pas la main\n", tour);
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
}
