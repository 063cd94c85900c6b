// brenza-desktop itself under Xvfb:
// - started again after an update ("--rouvrir-documents") with a snapshot an hour old: the
//   snapshot is read and removed, each record that cannot come back leaves its line, the
//   music window comes back at its place in the list, and the main window stays hidden as
//   the snapshot says;
// - with its site unreachable, pictures closed as soon as their windows show (their page
//   perhaps not loaded yet) still close, the quit question comes in French under a French
//   locale, and closing everything ends it;
// - with its site unreachable, a text and a picture open in the offline pages.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/site_local.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"
#include "support/journal.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Journal = test::Journal;

std::string fichier_absent()
{
    return std::string(std::strerror(ENOENT)) + " (os error 2)";
}

// An address on this machine where nothing listens.
std::string site_injoignable()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (s >= 0)
            ::close(s);
        return "http://127.0.0.1:9";
    }
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

std::optional<test::FenetreX> fenetre_nommee(const std::string& nom)
{
    for (auto& f : test::fenetres_visibles())
        if (f.nom == nom)
            return f;
    return std::nullopt;
}

// The close button of the title bar, as a window manager sends it.
void fermer_x(Display* x, const std::string& id)
{
    const Window w = std::stoul(id, nullptr, 0);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XSync(x, False);
}

// Ctrl+Q typed in the window.
void ctrl_q(Display* x, const std::string& id)
{
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode q = XKeysymToKeycode(x, XK_q);
    XSetInputFocus(x, std::stoul(id, nullptr, 0), RevertToParent, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(300ms); // the toolkit takes the focus event first
    XTestFakeKeyEvent(x, ctrl, True, 0);
    XTestFakeKeyEvent(x, q, True, 0);
    XTestFakeKeyEvent(x, q, False, 0);
    XTestFakeKeyEvent(x, ctrl, False, 0);
    XSync(x, False);
}

// Keys typed in the window, with Ctrl held for those marked.
void taper(Display* x, const std::string& id, std::initializer_list<std::pair<KeySym, bool>> touches)
{
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
    XSetInputFocus(x, std::stoul(id, nullptr, 0), RevertToParent, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(300ms); // the toolkit takes the focus event first
    for (const auto& [touche, avec_ctrl] : touches) {
        const KeyCode k = XKeysymToKeycode(x, touche);
        if (avec_ctrl)
            XTestFakeKeyEvent(x, ctrl, True, 0);
        XTestFakeKeyEvent(x, k, True, 0);
        XTestFakeKeyEvent(x, k, False, 0);
        if (avec_ctrl)
            XTestFakeKeyEvent(x, ctrl, False, 0);
        XSync(x, False);
    }
}

// Share of a window's pixels on screen that are plainly red.
double part_rouge(const fs::path& ecran, const test::FenetreX& f)
{
    return test::part_pixels(ecran, f, [](double r, double g, double b) { return r > 0.7 && g < 0.3 && b < 0.3; });
}

} // namespace

TEST(ProgrammeDocuments, RouvertureApresMiseAJour)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal pages;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/musique", "<!doctype html><html><body><script>fetch('/vu',{method:'POST',"
                                       "body:location.search});</script></body></html>"}},
                         [&](const std::string&, const std::string& corps) { pages.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    fs::path fichier = env.donnees() / "com.brenza.desktop" / "documents-ouverts.json";
    fs::create_directories(fichier.parent_path());
    auto maintenant = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    nlohmann::json instantane = {
        {"version", 1},
        {"ecrit", maintenant - 3600000},
        {"messagerie", "rangee"},
        {"documents",
         {{{"genre", "tableur"}},
          {{"genre", "texte"}, {"chemin", "/docs/a.txt"}, {"position", {{"ligne", 4}}}},
          {{"genre", "musique"}, {"mini", false}, {"position", {{"temps", 42}}}, {"place", nullptr}}}},
    };
    test::ecrire_fichier(fichier, instantane.dump());

    test::Lancement appli({test::programme_brenza().string(), "--rouvrir-documents"},
                          env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());

    const std::string inconnu = "documents à part : document non rouvert (genre inconnu)";
    // The text record goes to the text windows, which find no file there.
    const std::string texte = "documents à part : document non rouvert (" + fichier_absent() + ")";
    bool lignes = test::attendre(
        [&] {
            auto j = appli.journal();
            return j.find(inconnu) != std::string::npos && j.find(texte) != std::string::npos &&
                   pages.contient("?reprise=1&pos=temps:42");
        },
        60s);
    std::this_thread::sleep_for(1s);
    auto visibles = test::fenetres_visibles();
    appli.arreter();

    EXPECT_TRUE(lignes) << appli.journal();
    EXPECT_TRUE(pages.contient("?reprise=1&pos=temps:42")) << "the music window reopened at its place in the list";
    EXPECT_FALSE(fs::exists(fichier)) << "read once";
    EXPECT_EQ(std::count_if(visibles.begin(), visibles.end(), [](const auto& f) { return f.nom == "Zizuze"; }), 0)
        << "the main window starts hidden";
}

TEST(ProgrammeDocuments, ImagesSurSiteInjoignableFermeesPuisToutFermerEnFrancais)
{
    if (!test::outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "fr_FR.UTF-8");
    env.definir("LC_MESSAGES", std::nullopt);
    env.definir("LANGUAGE", std::nullopt);
    env.definir("BRENZA_URL", site_injoignable());
    const fs::path dossier = env.home() / "Images";
    fs::create_directories(dossier);
    for (const char* nom : {"a.png", "b.png"}) {
        auto png = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                                   "-frames:v", "1", (dossier / nom).string()});
        ASSERT_EQ(png.code, 0) << png.erreurs;
    }

    test::Lancement appli({test::programme_brenza().string(), "a.png", "b.png"}, env.temporaire() / "programme.log",
                          dossier);
    ASSERT_TRUE(appli.lance());
    // The X tools of the test read window names in a locale this system has.
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    ASSERT_TRUE(test::attendre([] { return fenetre_nommee("a.png — ZIZUZE") && fenetre_nommee("b.png — ZIZUZE"); },
                               90s))
        << test::noms_fenetres(test::fenetres_visibles()) << appli.journal();
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);

    // Closed at once: by its page, or 2.5 s later when the page could not answer yet.
    fermer_x(x, fenetre_nommee("a.png — ZIZUZE")->id);
    const bool a_fermee = test::attendre([] { return !fenetre_nommee("a.png — ZIZUZE"); }, 30s);

    // The quit question, in the user's language.
    ctrl_q(x, fenetre_nommee("b.png — ZIZUZE")->id);
    const bool question = test::attendre([] { return fenetre_nommee("Quitter ZIZUZE").has_value(); }, 30s);
    const auto visibles = test::noms_fenetres(test::fenetres_visibles());

    // "Close everything", remembered, on the next quit: the last picture closes too and the
    // program ends.
    test::ecrire_fichier(env.donnees() / "com.brenza.desktop" / "quitter-choix.txt", "fermer");
    if (auto b = fenetre_nommee("b.png — ZIZUZE"))
        ctrl_q(x, b->id);
    const auto fin = appli.fin(60s);
    XCloseDisplay(x);
    const auto journal = appli.journal();

    EXPECT_TRUE(a_fermee) << journal;
    EXPECT_TRUE(question) << visibles;
    ASSERT_TRUE(fin.has_value()) << "the program still runs\n" << journal;
    EXPECT_EQ(*fin, 0) << journal;
}

// With the site out of reach, a Markdown text and a picture open in the offline pages, read
// through their own windows: the picture is painted, the text is edited and saved in place,
// and both windows close through their page.
TEST(ProgrammeDocuments, TexteEtImageSurSiteInjoignableDansLesPagesLocales)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("import") && test::outil_present("convert"));
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("WAYLAND_DISPLAY", std::nullopt);
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    env.definir("LANGUAGE", "fr");
    env.definir("BRENZA_URL", site_injoignable());
    const fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    test::ecrire_fichier(dossier / "notes.md", "# Titre\n\n- un\n");
    auto png = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=320x240",
                               "-frames:v", "1", (dossier / "rouge.png").string()});
    ASSERT_EQ(png.code, 0) << png.erreurs;

    test::Lancement appli({test::programme_brenza().string(), "notes.md", "rouge.png"},
                          env.temporaire() / "programme.log", dossier);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre(
        [] { return fenetre_nommee("notes.md — ZIZUZE") && fenetre_nommee("rouge.png — ZIZUZE"); }, 90s))
        << test::noms_fenetres(test::fenetres_visibles()) << appli.journal();
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);

    // The text, typed into at its start and saved with Ctrl+S, lands in the file.
    const fs::path notes = dossier / "notes.md";
    std::string contenu;
    const bool enregistre = test::attendre(
        [&] {
            if (auto f = fenetre_nommee("notes.md — ZIZUZE"))
                taper(x, f->id, {{XK_z, false}, {XK_s, true}});
            for (int i = 0; i < 20; ++i) {
                contenu = test::lire_fichier(notes);
                if (contenu != "# Titre\n\n- un\n")
                    return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        },
        60s);

    // Closed by its page; the picture's window, under it, comes into view.
    if (auto f = fenetre_nommee("notes.md — ZIZUZE"))
        fermer_x(x, f->id);
    const bool texte_fermee = test::attendre([] { return !fenetre_nommee("notes.md — ZIZUZE"); }, 30s);

    // The picture on screen, not an error page of the engine.
    const fs::path ecran = env.temporaire() / "ecran.png";
    double rouge = 0;
    const bool peinte = test::attendre(
        [&] {
            auto f = fenetre_nommee("rouge.png — ZIZUZE");
            if (!f || test::executer({"import", "-window", "root", ecran.string()}).code != 0)
                return false;
            rouge = part_rouge(ecran, *f);
            return rouge > 0.02;
        },
        60s);

    if (auto f = fenetre_nommee("rouge.png — ZIZUZE"))
        fermer_x(x, f->id);
    const bool image_fermee = test::attendre([] { return !fenetre_nommee("rouge.png — ZIZUZE"); }, 30s);
    XCloseDisplay(x);
    const auto journal = appli.journal();

    EXPECT_TRUE(peinte) << rouge << "\n" << journal;
    EXPECT_TRUE(enregistre) << journal;
    // A retry may have typed once more before its save came through.
    const auto debut = std::min(contenu.find_first_not_of('z'), contenu.size());
    EXPECT_EQ(contenu.substr(debut), "# Titre\n\n- un\n") << contenu;
    EXPECT_TRUE(contenu.starts_with('z')) << contenu;
    EXPECT_TRUE(texte_fermee) << journal;
    EXPECT_TRUE(image_fermee) << journal;
    // Closed by their page, not by the watchdog of pages that never answer.
    EXPECT_EQ(journal.find("ne répond pas à la fermeture"), std::string::npos) << journal;
}
