// brenza-desktop's life as users run it (the optimised build in make test's program stage):
// a signal at any instant after start in real windows takes the clean quit, unsaved offline
// documents keep their drafts and get them back at the next start (a draft the full disk did
// not take is named), a full data disk loses no byte of any file, a data folder that cannot
// be written is told, and quits with the site reachable always end well.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "faux/faux.hpp"
#include "site_local.hpp"
#include "sortie_outils.hpp"
#include "support/document_word.hpp"
#include "support/environnement.hpp"
#include "support/gestionnaires_x.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;
using horloge = std::chrono::steady_clock;

namespace {

// The file's bytes; empty while it does not exist.
std::string lire_si_present(const fs::path& f)
{
    std::error_code ec;
    return fs::exists(f, ec) ? test::lire_fichier(f) : std::string();
}

// A small Word document made with zip.
fs::path document_word(const fs::path& dossier)
{
    const fs::path docx = dossier / "rapport.docx";
    test::ecrire_fichier(docx, test::octets_document_word(dossier, {"Bonjour le monde"}));
    return docx;
}

// The display with the window raised and given the keyboard (null without a display).
Display* mettre_devant(const std::string& id_fenetre, Window& w)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    w = static_cast<Window>(std::stoul(id_fenetre, nullptr, 16));
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return d;
}

// Ctrl+S in the window, as a user saves.
bool enregistrer_dans(const std::string& id_fenetre)
{
    return test::ctrl_s(std::stoul(id_fenetre, nullptr, 16));
}

// What a user does in the document's window: a click in the text, then a few keys.
bool taper_dans(const std::string& id_fenetre, int largeur, int hauteur)
{
    Window w;
    Display* d = mettre_devant(id_fenetre, w);
    if (!d)
        return false;
    int x = 0, y = 0;
    Window enfant;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), largeur / 2, hauteur / 2, &x, &y, &enfant);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(300ms);
    for (KeySym k : {XK_End, XK_space, XK_a, XK_b, XK_c, XK_Return, XK_d, XK_e}) {
        const KeyCode c = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, c, True, CurrentTime);
        XTestFakeKeyEvent(d, c, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(60ms);
    }
    XCloseDisplay(d);
    return true;
}

// The window's area of the screen, a pixel value each (no compositor runs: what the screen
// shows); empty when it cannot be read. Read from the root window, clipped to the screen, so
// that a window partly off screen raises no X error.
std::vector<unsigned long> pixels_fenetre(const test::FenetreX& f)
{
    std::vector<unsigned long> r;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return r;
    const int x = std::max(f.x, 0), y = std::max(f.y, 0);
    const int l = std::min(f.x + f.largeur, DisplayWidth(d, DefaultScreen(d))) - x;
    const int h = std::min(f.y + f.hauteur, DisplayHeight(d, DefaultScreen(d))) - y;
    if (l > 0 && h > 0)
        if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, l, h, AllPlanes, ZPixmap)) {
            r.reserve(static_cast<std::size_t>(l) * h);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < l; ++i)
                    r.push_back(XGetPixel(image, i, j));
            XDestroyImage(image);
        }
    XCloseDisplay(d);
    return r;
}

// How many pixels differ between two readings of one window (all of them when either is missing).
std::size_t pixels_changes(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.empty() || a.size() != b.size())
        return std::max({a.size(), b.size(), std::size_t{1}});
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The drafts the program wrote in the folder (their names), empty ones left out.
std::vector<std::string> brouillons_ecrits(const fs::path& dossier)
{
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier, ec))
        if (e.is_regular_file(ec) && e.file_size(ec) > 0 && e.path().extension() == ".brouillon")
            r.push_back(e.path().filename().string());
    return r;
}

// One run of the windowed program with its own data, the signal it gets and when.
struct Cas {
    int signal;
    std::chrono::milliseconds apres;
    bool document = false; // an unsaved offline document open; signalled once it was typed in

    std::unique_ptr<test::EnvironnementIsole> env;
    std::unique_ptr<test::Lancement> appli;
    // When the program was started (its exec), from which its delay counts.
    std::optional<horloge::time_point> depart;
    std::set<int> enfants;
    bool envoye = false;
    std::optional<std::thread> saisie;
    std::atomic<bool> tape{false};
    std::string erreur_saisie;

    std::string nom() const
    {
        const char* n = sigabbrev_np(signal);
        return std::string("SIG") + (n ? n : "?") + (document ? " (document)" : " à " + std::to_string(apres.count()) + " ms");
    }
};

// Whether the started program has been executed: its process runs this test's file no
// more. Each delay counts from that instant (the exec), whatever the program does first, so
// that a program that protects itself late, or never, is signalled while it loads.
bool programme_execute(int pid)
{
    std::error_code ec;
    static const fs::path moi = fs::read_symlink("/proc/self/exe", ec);
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && exe != moi;
}

// The program proper, which the launcher (brenza-desktop) hands over to by exec.
constexpr std::string_view PROGRAMME_PROPRE = "brenza-desktop-programme";

// What /proc shows of a process's quit signals: the file it runs, then (read after it, so that
// the file is the one that ran when the mask was read) whether each of TERM, INT and HUP is
// blocked (SigBlk), handled (SigCgt) or ignored (SigIgn). A quit signal sent once all three are
// held is the program's to take; the launcher sets the mask at its first instruction and the
// program proper installs its handlers before it unblocks them, so they stay held from then on.
struct SignauxVus {
    bool lus = false;
    bool retenus = false;
    std::string fichier; // the executable's name
};

SignauxVus signaux_vus(int pid)
{
    SignauxVus v;
    std::error_code ec;
    v.fichier = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename().string();
    std::ifstream etat("/proc/" + std::to_string(pid) + "/status");
    std::uint64_t tenus = 0;
    int lignes = 0;
    for (std::string ligne; std::getline(etat, ligne);)
        for (const char* champ : {"SigBlk:", "SigIgn:", "SigCgt:"})
            if (ligne.starts_with(champ)) {
                tenus |= std::strtoull(ligne.c_str() + std::strlen(champ), nullptr, 16);
                ++lignes;
            }
    v.lus = !ec && lignes == 3;
    v.retenus = v.lus;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        v.retenus = v.retenus && ((tenus >> (s - 1)) & 1);
    return v;
}

// Whether the child ended (not reaped: its status stays for Lancement::fin), without a word.
bool termine(int pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// What is left of a wait shared by several steps (nothing once it is over).
std::chrono::milliseconds reste_avant(horloge::time_point limite)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(limite - horloge::now()), 0ms);
}

// The window of a document, by a part of its title.
std::optional<test::FenetreX> fenetre_document(std::string_view titre)
{
    for (const auto& f : test::fenetres_visibles())
        if (f.nom.find(titre) != std::string::npos && f.largeur > 200)
            return f;
    return std::nullopt;
}

// A user types in the document's window (titled with `titre`); the failure, or "".
std::string saisir_dans(std::string_view titre, std::chrono::seconds delai = 100s)
{
    std::optional<test::FenetreX> f;
    if (!test::attendre([&] { return (f = fenetre_document(titre)).has_value(); }, delai))
        return "fenêtre du document absente : " + test::noms_fenetres(test::fenetres_visibles());
    // The editor reads the document after its window shows (seconds on a loaded machine):
    // keys go in once the window has stopped changing, and again until the window changes
    // after them (the typed text, the page's "modified" status): a blinking caret changes a
    // few dozen pixels, the typed text about a thousand.
    constexpr std::size_t seuil = 150;
    bool pris = false;
    for (const auto limite = horloge::now() + 90s; !pris && horloge::now() < limite;) {
        const auto avant = pixels_fenetre(*f);
        std::this_thread::sleep_for(1s);
        if (pixels_changes(avant, pixels_fenetre(*f)) > seuil)
            continue;
        if (!taper_dans(f->id, f->largeur, f->hauteur))
            return "affichage X inaccessible";
        std::this_thread::sleep_for(1s);
        // A tenth of the window or more is the editor still appearing, not the keys.
        const auto n = pixels_changes(avant, pixels_fenetre(*f));
        pris = n > seuil && n < avant.size() / 10;
    }
    if (!pris)
        return "le document n'a pas changé sous la saisie";
    // The page tells its change 800 ms later.
    std::this_thread::sleep_for(3s);
    return "";
}

} // namespace

// SIGTERM at 1, 10, 150 and 500 ms and 1, 3, 8, 20 and 60 s after the program's start (its
// exec: on a loaded machine the system takes up to 2 s to load it and its libraries), SIGINT at
// 2 s, SIGHUP at 50 ms and 2 s, and SIGTERM to a program whose offline document has unsaved
// changes: all in real windows at once (a loaded machine), each one ends with status 0 and its
// journal line, keeps its window places, and leaves no child; the document's draft is kept.
// Each signal goes once the program holds the quit signals (/proc): before that only the
// kernel's exec of the launcher runs, which no code of the program can shorten, and a case that
// finds that instant is told, counted and tried again a millisecond later. The program proper
// found with a quit signal neither blocked nor handled is a failure.
TEST(VieProgramme, UnSignalAToutInstantPrendLaSortiePropre)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    test::SiteLocal site({{"/", "<!doctype html><title>ZIZUZE</title><body>site</body>"}},
                         [](const std::string&, const std::string&) {});
    test::DossierTemporaire fichiers("zizuze-vie");
    const fs::path docx = document_word(fichiers.chemin());

    std::deque<Cas> cas;
    const std::pair<int, int> horaires[] = {{SIGTERM, 1},     {SIGTERM, 10},   {SIGTERM, 150},  {SIGTERM, 500},
                                            {SIGHUP, 50},
                                            {SIGTERM, 1000},  {SIGTERM, 3000}, {SIGTERM, 8000}, {SIGTERM, 20000},
                                            {SIGTERM, 60000}, {SIGINT, 2000},  {SIGHUP, 2000}};
    for (const auto& [s, t] : horaires) {
        auto& c = cas.emplace_back();
        c.signal = s;
        c.apres = std::chrono::milliseconds(t);
    }
    {
        auto& c = cas.emplace_back();
        c.signal = SIGTERM;
        c.document = true;
        c.apres = 120s; // at the latest
    }

    // Sends the case's signal once the program holds the quit signals (true); false while only
    // the kernel's exec has run (told once a case, counted, tried again later by the caller).
    int instants_du_noyau = 0;
    std::set<std::string> deja_dits;
    auto essayer = [&](Cas& c) {
        const SignauxVus v = signaux_vus(c.appli->pid());
        if (v.lus && !v.retenus) {
            const bool trop_tard = horloge::now() > *c.depart + c.apres + 10s;
            if (v.fichier == PROGRAMME_PROPRE || trop_tard) {
                ADD_FAILURE() << c.nom() << ": quit signals neither blocked nor handled in " << v.fichier
                              << (trop_tard ? " 10 s after its due time" : "");
            } else {
                ++instants_du_noyau;
                if (deja_dits.insert(c.nom()).second)
                    std::fprintf(stderr, "%s : signaux de sortie pas encore retenus (%s à peine exécuté par le noyau) : "
                                         "nouvel essai dans 1 ms\n", c.nom().c_str(), v.fichier.c_str());
                return false;
            }
        }
        EXPECT_EQ(::kill(c.appli->pid(), c.signal), 0) << c.nom();
        c.envoye = true;
        return true;
    };

    // Each program gets its own environment, made just before its start (the child keeps it).
    // Every environment's folders under the test's own temporary folder, not nested in the
    // previous one's (the instance socket's path has a length limit).
    const char* tmp = std::getenv("TMPDIR");
    const std::string tmp_origine = tmp && *tmp ? tmp : "/tmp";
    for (auto& c : cas) {
        ::setenv("TMPDIR", tmp_origine.c_str(), 1);
        c.env = std::make_unique<test::EnvironnementIsole>();
        c.env->definir("NO_AT_BRIDGE", "1");
        c.env->definir("ZIZUZE_CADRE", std::nullopt);
        c.env->definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
        // The document opens in the offline editor: the site cannot be reached.
        c.env->definir("BRENZA_URL", c.document ? std::string("http://127.0.0.1:1/") : site.origine());
        std::vector<std::string> arguments{test::programme_brenza().string()};
        if (c.document)
            arguments.push_back(docx.string());
        c.appli = std::make_unique<test::Lancement>(arguments, c.env->temporaire() / "programme.log");
        ASSERT_TRUE(c.appli->lance()) << c.nom();
        // Its delay counts from its exec, a moment after the fork.
        const auto lance = horloge::now();
        while (!programme_execute(c.appli->pid()) && horloge::now() < lance + 10s && !termine(c.appli->pid()))
            std::this_thread::sleep_for(200us);
        ASSERT_TRUE(programme_execute(c.appli->pid())) << c.nom() << ": not started within 10 s\n" << c.appli->journal();
        c.depart = horloge::now();
        // The first instants: signalled here, while the system still loads the program.
        if (!c.document && c.apres < 1s) {
            std::this_thread::sleep_until(*c.depart + c.apres);
            while (!essayer(c))
                std::this_thread::sleep_for(1ms);
        }
    }
    Cas& doc = cas.back();
    doc.saisie.emplace([&doc] {
        doc.erreur_saisie = saisir_dans("rapport");
        doc.tape = true;
    });

    // Signals at their times; the children of each program are noted until then.
    const auto limite = horloge::now() + 240s;
    for (bool reste = true; reste;) {
        if (horloge::now() > limite) {
            for (const auto& c : cas)
                if (!c.envoye)
                    ADD_FAILURE() << c.nom() << ": not signalled within 240 s (its document never typed in?)";
            break;
        }
        reste = false;
        // One look at /proc for all the programs of the round.
        const test::ArbreProcessus arbre;
        for (auto& c : cas) {
            if (c.envoye)
                continue;
            auto vus = arbre.descendants(c.appli->pid());
            c.enfants.insert(vus.begin(), vus.end());
            const bool echue = horloge::now() >= *c.depart + c.apres;
            const bool heure = c.document ? c.tape.load() || echue : echue;
            if (!heure) {
                reste = true;
                continue;
            }
            EXPECT_FALSE(termine(c.appli->pid())) << c.nom() << " ended before its signal\n" << c.appli->journal();
            if (!essayer(c))
                reste = true;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::fprintf(stderr, "instants du noyau (signal remis à plus tard) : %d\n", instants_du_noyau);
    doc.saisie->join();
    EXPECT_EQ(doc.erreur_saisie, "");

    // One bound for every program's end and its children's: a program that ignores the
    // signal fails the test in bounded time.
    const auto fin_limite = horloge::now() + 120s;
    for (auto& c : cas) {
        SCOPED_TRACE(c.nom());
        auto fin = c.appli->fin(reste_avant(fin_limite));
        ASSERT_TRUE(fin) << c.appli->journal();
        const std::string journal = c.appli->journal();
        EXPECT_EQ(*fin, 0) << journal;
        const char* n = sigabbrev_np(c.signal);
        EXPECT_NE(journal.find(std::string("sortie demandée par SIG") + n), std::string::npos) << journal;
        EXPECT_TRUE(test::attendre([&] { return test::tous_finis(c.enfants); }, std::max<std::chrono::milliseconds>(reste_avant(fin_limite), 1s)))
            << test::decrire(c.enfants);
        // The quit's clean-up ran: the window places are kept, every settings file whole.
        const fs::path donnees = c.env->donnees() / "com.brenza.desktop";
        const auto places = json::parse(lire_si_present(donnees / ".window-state.json"), nullptr, false);
        EXPECT_TRUE(places.is_object() && places.contains("main")) << places.dump() << journal;
        EXPECT_EQ(test::json_abimes(c.env->home()), std::vector<std::string>{});
        if (c.document) {
            EXPECT_NE(journal.find("brouillons gardés pour 1 document(s) modifié(s) sur 1"), std::string::npos)
                << journal;
            EXPECT_FALSE(brouillons_ecrits(donnees / "brouillons-office").empty()) << "the unsaved document's draft\n"
                                                                                   << journal;
        }
    }
    // Nothing any program started is left below the test.
    std::vector<int> restants;
    EXPECT_TRUE(test::attendre([&] { return (restants = test::descendants(::getpid())).empty(); }, 30s))
        << test::decrire({restants.begin(), restants.end()});
    for (auto& c : cas)
        test::recolter(c.enfants);
    // Environments go back in the reverse order of their making.
    while (!cas.empty()) {
        cas.back().appli.reset();
        cas.pop_back();
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The update's restart replaces the running program (here a stand-in with the program's own
// update context and restart) by the program: the program proper, as a restart of the
// application execs it, and the launcher, as an update's does. The quit signals are held from
// the restart's exec on, with no kernel's instant to forgive: a SIGTERM as soon as /proc shows
// the new program takes the clean quit (status 0, its journal line), as does one 1 ms later.
TEST(VieProgramme, UnSignalJusteApresUnRedemarragePrendLaSortiePropre)
{
    const fs::path lanceur = test::programme_brenza();
    const fs::path propre = lanceur.parent_path() / PROGRAMME_PROPRE;
    ASSERT_TRUE(fs::exists(propre)) << propre;
    for (const fs::path& cible : {propre, lanceur})
        for (const auto apres : {0ms, 1ms}) {
            SCOPED_TRACE(cible.filename().string() + " à " + std::to_string(apres.count()) + " ms");
            test::EnvironnementIsole env;
            test::preparer_sans_tete(env);
            env.definir("ZIZUZE_ESSAI_REDEMARRAGE", cible.string());
            test::Lancement appli({CHEMIN_REDEMARREUR}, env.temporaire() / "redemarrage.log");
            ASSERT_TRUE(appli.lance());
            const auto lance = horloge::now();
            SignauxVus v;
            while ((v = signaux_vus(appli.pid())).fichier != cible.filename().string() && v.fichier != PROGRAMME_PROPRE &&
                   horloge::now() < lance + 60s && !termine(appli.pid()))
                std::this_thread::sleep_for(100us);
            ASSERT_TRUE(v.fichier == cible.filename().string() || v.fichier == PROGRAMME_PROPRE)
                << "not restarted within 60 s\n" << appli.journal();
            EXPECT_TRUE(v.retenus) << "quit signals neither blocked nor handled right after the restart's exec";
            std::this_thread::sleep_for(apres);
            EXPECT_EQ(::kill(appli.pid(), SIGTERM), 0);
            auto fin = appli.fin(90s);
            ASSERT_TRUE(fin) << appli.journal();
            EXPECT_EQ(*fin, 0) << appli.journal();
            EXPECT_NE(appli.journal().find("sortie demandée par SIGTERM"), std::string::npos) << appli.journal();
        }
}

// Started by nohup (SIGHUP ignored: a terminal's hang-up must not end it), the program keeps
// the ignore: a SIGHUP while the launcher holds the signals, another once the program handles
// the others (its main window shown, in real windows), leave it running, with HUP ignored in it;
// the SIGTERM that follows takes the clean quit. The same across the update's restart (headless).
TEST(VieProgramme, UnSignalIgnoreAuLancementLeReste)
{
    ASSERT_TRUE(test::outil_present("nohup"));
    test::SiteLocal site({{"/", "<!doctype html><title>ZIZUZE</title><body>site</body>"}},
                         [](const std::string&, const std::string&) {});
    for (const bool redemarrage : {false, true}) {
        SCOPED_TRACE(redemarrage ? "après le redémarrage d'une mise à jour" : "fenêtres réelles");
        test::EnvironnementIsole env;
        if (redemarrage) {
            test::preparer_sans_tete(env);
            env.definir("ZIZUZE_ESSAI_REDEMARRAGE", test::programme_brenza().string());
        } else {
            env.definir("NO_AT_BRIDGE", "1");
            env.definir("ZIZUZE_CADRE", std::nullopt);
            env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
            env.definir("BRENZA_URL", site.origine());
        }
        const std::string lance = redemarrage ? std::string(CHEMIN_REDEMARREUR) : test::programme_brenza().string();
        test::Lancement appli({"/usr/bin/nohup", lance}, env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        // The first: once the program runs (the launcher or the program proper) and holds them.
        SignauxVus v;
        ASSERT_TRUE(test::attendre(
            [&] {
                v = signaux_vus(appli.pid());
                return v.retenus && v.fichier.starts_with("brenza-desktop");
            },
            60s))
            << v.fichier << "\n" << appli.journal();
        EXPECT_EQ(::kill(appli.pid(), SIGHUP), 0);
        if (redemarrage) {
            // The program's handlers are in place once it unblocks the signals.
            ASSERT_TRUE(test::attendre(
                [&] {
                    const auto r = test::signaux_de_sortie_retenus(appli.pid());
                    return std::find(r.begin(), r.end(), "TERM bloqué") == r.end() && !termine(appli.pid());
                },
                60s))
                << appli.journal();
        } else {
            EXPECT_TRUE(test::attendre(
                [] {
                    for (const auto& f : test::fenetres_visibles())
                        if (f.nom == "Zizuze" || f.nom.find("ZIZUZE") != std::string::npos)
                            return true;
                    return false;
                },
                90s))
                << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
        }
        EXPECT_EQ(test::signaux_de_sortie_retenus(appli.pid()), std::vector<std::string>{"HUP ignoré"})
            << appli.journal();
        EXPECT_EQ(::kill(appli.pid(), SIGHUP), 0);
        EXPECT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(90s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
        EXPECT_NE(appli.journal().find("sortie demandée par SIGTERM"), std::string::npos) << appli.journal();
        EXPECT_EQ(appli.journal().find("SIGHUP"), std::string::npos) << appli.journal();
    }
}

namespace {

// A private folder whose path is `longueur` bytes (ours, mode 0700), under `base`.
fs::path dossier_de_longueur(const fs::path& base, std::size_t longueur)
{
    std::string p = base.native();
    EXPECT_LT(p.size() + 2, longueur) << base;
    // Names of at most 200 bytes each (a file name holds 255), the last one at least 2.
    while (p.size() + 1 < longueur) {
        std::size_t n = std::min<std::size_t>(longueur - p.size() - 1, 200);
        if (longueur - p.size() - 1 - n == 1)
            --n;
        p += "/" + std::string(n, 'l');
    }
    fs::create_directories(p);
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
    return p;
}

// The instance sockets under the folder.
std::vector<fs::path> prises_sous(const fs::path& dossier)
{
    std::vector<fs::path> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dossier, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_socket(ec))
            r.push_back(it->path());
    return r;
}

} // namespace

// A runtime folder ($XDG_RUNTIME_DIR) so long that the instance socket's path in it would be
// 120 bytes, longer than a socket address holds: the program starts with its socket in the
// private folder's fallback (the cache folder), where a second launch finds it and hands over
// (status 0). With the fallbacks as long too, the start fails with its reason and status 1.
TEST(VieProgramme, UnePriseDInstanceTropLongueAUnRepli)
{
    const std::string nom_prise = "/zizuze/com.brenza.desktop.instance";
    for (const bool replis_longs : {false, true}) {
        SCOPED_TRACE(replis_longs ? "replis trop longs aussi" : "repli dans le cache");
        test::EnvironnementIsole env;
        test::preparer_sans_tete(env);
        const fs::path run = dossier_de_longueur(env.home() / "run", 120 - nom_prise.size());
        ASSERT_EQ((run.native() + nom_prise).size(), 120u);
        env.definir("XDG_RUNTIME_DIR", run.string());
        const fs::path cache = replis_longs ? dossier_de_longueur(env.home() / "cache", 100) : env.home() / ".cache";
        env.definir("XDG_CACHE_HOME", cache.string());
        if (replis_longs) {
            env.definir("TMPDIR", dossier_de_longueur(env.home() / "tmp", 100).string());
            auto r = test::executer({test::programme_brenza().string()});
            EXPECT_EQ(r.code, 1) << r.erreurs;
            EXPECT_NE(r.erreurs.find("Zizuze n'a pas pu démarrer: "), std::string::npos) << r.erreurs;
            EXPECT_NE(r.erreurs.find("aucun dossier privé assez court pour une prise locale (107 octets au plus) : " +
                                     run.string() + "/zizuze, "),
                      std::string::npos)
                << r.erreurs;
            EXPECT_EQ(r.erreurs.find("Abort"), std::string::npos) << r.erreurs;
            continue;
        }
        test::Lancement appli({test::programme_brenza().string()}, env.home() / "programme.log");
        ASSERT_TRUE(appli.lance());
        std::vector<fs::path> prises;
        ASSERT_TRUE(test::attendre([&] { return !(prises = prises_sous(cache)).empty() || termine(appli.pid()); }, 90s))
            << appli.journal();
        ASSERT_EQ(prises.size(), 1u) << appli.journal();
        EXPECT_LE(prises[0].native().size(), 107u) << prises[0];
        EXPECT_EQ(prises_sous(run), std::vector<fs::path>{});
        // A second launch finds the running one and hands its arguments over.
        auto seconde = test::executer({test::programme_brenza().string()});
        EXPECT_EQ(seconde.code, 0) << seconde.erreurs;
        EXPECT_FALSE(termine(appli.pid())) << appli.journal();
        EXPECT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(90s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
    }
}

namespace {

// Every regular file under the folder with a digest of its bytes.
// Whether the file is the only entry of its folder.
bool marqueur_d_origine_seul(const fs::path& f)
{
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(f.parent_path(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return !ec && n == 1;
}

std::map<std::string, std::string> empreintes(const fs::path& dossier, const fs::path& sauf)
{
    std::map<std::string, std::string> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dossier, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path() == sauf)
            continue;
        // The web engine names each origin it met in a file "origin" of the origin's folder and
        // removes that folder by itself, at a moment of its own, when the origin stores nothing:
        // a marker alone there holds no data of the user's.
        if (it->path().filename() == "origin" && marqueur_d_origine_seul(it->path()))
            continue;
        const std::string octets = lire_si_present(it->path());
        r[fs::relative(it->path(), dossier).string()] =
            std::to_string(octets.size()) + ":" + std::to_string(std::hash<std::string>{}(octets));
    }
    return r;
}

// A tmpfs of its own over a folder, unmounted at the end.
struct Tmpfs {
    fs::path point;
    bool monte = false;
    Tmpfs(const fs::path& p, const std::string& options) : point(p)
    {
        fs::create_directories(p);
        monte = ::mount("tmpfs", p.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Tmpfs()
    {
        if (monte)
            ::umount2(point.c_str(), MNT_DETACH);
    }
};

} // namespace

// The data folder on a tmpfs that is full: a start and a quit in real windows leave every
// file that existed before with its bytes (a failed write keeps the previous file).
TEST(VieProgramme, UnDisquePleinNeVideAucunFichier)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounts a tmpfs: run as root, as CI does";
    test::SiteLocal site({{"/", "<!doctype html><title>ZIZUZE</title><body>site</body>"}},
                         [](const std::string&, const std::string&) {});
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("BRENZA_URL", site.origine());
    Tmpfs disque(env.donnees(), "size=16m,mode=0700");
    ASSERT_TRUE(disque.monte) << std::strerror(errno);

    auto lancer_et_quitter = [&](const std::string& nom) {
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / (nom + ".log"));
        EXPECT_TRUE(appli.lance());
        // Up, its main window shown: then the session ends it.
        EXPECT_TRUE(test::attendre(
            [&] {
                for (const auto& f : test::fenetres_visibles())
                    if (f.nom == "Zizuze" || f.nom.find("ZIZUZE") != std::string::npos)
                        return true;
                return false;
            },
            90s))
            << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(90s);
        EXPECT_TRUE(fin) << appli.journal();
        return std::pair{fin.value_or(-1), appli.journal()};
    };
    // A first run fills the data folder as users' runs do (settings, window places...).
    auto [premier, journal_premier] = lancer_et_quitter("premier");
    ASSERT_EQ(premier, 0) << journal_premier;
    const fs::path places = env.donnees() / "com.brenza.desktop" / ".window-state.json";
    ASSERT_TRUE(json::parse(lire_si_present(places), nullptr, false).contains("main"));

    // The disk fills up.
    const fs::path plein = env.donnees() / "remplissage";
    {
        std::ofstream f(plein, std::ios::binary);
        const std::string bloc(1 << 16, 'x');
        while (f.write(bloc.data(), bloc.size()))
            ;
    }
    const auto avant = empreintes(env.donnees(), plein);
    ASSERT_FALSE(avant.empty());

    auto [second, journal] = lancer_et_quitter("second");
    EXPECT_EQ(second, 0) << journal;
    const auto apres = empreintes(env.donnees(), plein);
    for (const auto& [nom, empreinte] : avant) {
        auto it = apres.find(nom);
        ASSERT_NE(it, apres.end()) << nom << " disappeared\n" << journal;
        EXPECT_EQ(it->second, empreinte) << nom << " changed on a full disk\n" << journal;
    }
    // The failed write of the window places is told.
    EXPECT_NE(journal.find(places.string()), std::string::npos) << journal;
}

// A data folder on a read-only file system: the program still starts and says once that
// nothing will be kept, in the session's language (English in a "C" session, as its pages).
TEST(VieProgramme, UnDossierDeDonneesEnLectureSeuleEstSignale)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounts a tmpfs: run as root, as CI does";
    const struct {
        const char* lang;
        const char* dialogue;
    } langues[] = {{"C.UTF-8", "dialogue The data folder “"}, {"fr_FR.UTF-8", "dialogue Le dossier de données « "}};
    for (const auto& l : langues) {
        SCOPED_TRACE(l.lang);
        test::EnvironnementIsole env;
        test::preparer_sans_tete(env);
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0\n");
        const fs::path vu = env.temporaire() / "vu.txt";
        env.definir("ZIZUZE_SANS_TETE_JOURNAL", vu.string());
        env.definir("LANG", std::string(l.lang));
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.definir(v, std::nullopt);
        Tmpfs disque(env.donnees(), "size=1m,mode=0755,ro");
        ASSERT_TRUE(disque.monte) << std::strerror(errno);
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        auto fin = appli.fin(120s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
        const std::string journal = appli.journal();
        const std::string ligne = "dossier de données non inscriptible";
        const auto p = journal.find(ligne);
        EXPECT_NE(p, std::string::npos) << journal;
        EXPECT_EQ(journal.find(ligne, p + 1), std::string::npos) << "told once\n" << journal;
        // What the user was shown.
        const std::string montre = lire_si_present(vu);
        EXPECT_NE(montre.find(l.dialogue), std::string::npos) << montre;
    }
}

// The start-up site check reaches an HTTPS site (on 127.0.0.1:443, trusted through the test's
// authority): twenty quits right after the start all end with status 0.
TEST(VieProgramme, VingtSortiesAvecLeSiteJoignable)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves HTTPS on port 443: run as root, as CI does";
    test::AutoriteEssai autorite;
    test::ServeurFaux serveur(autorite.emettre({"localhost"}),
                              json::parse(R"({"routes":[{"prefixe":"/","action":{"statut":200,"corps":"ok"}}]})"),
                              443);
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", "https://localhost/");
    env.definir("SSL_CERT_FILE", autorite.certificat().string());
    env.definir("SSL_CERT_DIR", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0\n");
    int sondes = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto avant = serveur.journal().size();
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / ("quit-" + std::to_string(i) + ".log"));
        ASSERT_TRUE(appli.lance());
        auto fin = appli.fin(120s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
        sondes += serveur.journal().size() > avant;
    }
    // The check did reach the site (else this test proves nothing).
    EXPECT_GT(sondes, 0);
}

namespace {

bool nom_sur_le_bus(const std::string& nom)
{
    auto r = test::executer({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                             "-m", "org.freedesktop.DBus.NameHasOwner", nom});
    return r.code == 0 && r.sortie.find("true") != std::string::npos;
}

test::ResultatCommande appeler(const std::string& nom, const std::string& objet, const std::string& methode,
                               std::vector<std::string> arguments)
{
    std::vector<std::string> a{"gdbus", "call", "--session", "-d", nom, "-o", objet, "-m", methode};
    a.insert(a.end(), arguments.begin(), arguments.end());
    return test::executer(a);
}

} // namespace

// The end of the desktop session told over D-Bus (logind's PrepareForShutdown, a session
// manager's EndSession, both stand-ins from python3-dbusmock on the test's bus) takes the
// clean quit: status 0, the journal line, the answer the session manager waits for.
TEST(VieProgramme, LaFinDeSessionPrendLaSortiePropre)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr) << "run under dbus-run-session";
    const struct {
        const char* nom;
        bool logind;
    } cas[] = {{"logind", true}, {"gestionnaire de session", false}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::EnvironnementIsole env;
        test::preparer_sans_tete(env);
        // logind is reached as the system bus: the test's bus stands in for it.
        env.definir("DBUS_SYSTEM_BUS_ADDRESS", std::string(bus));
        const fs::path appels = env.temporaire() / "appels.log";
        std::unique_ptr<test::Lancement> faux;
        if (c.logind) {
            faux = std::make_unique<test::Lancement>(
                std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "logind", "-l",
                                         appels.string()},
                env.temporaire() / "faux.log");
            ASSERT_TRUE(test::attendre([] { return nom_sur_le_bus("org.freedesktop.login1"); }, 30s)) << faux->journal();
        } else {
            faux = std::make_unique<test::Lancement>(
                std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "-l", appels.string(),
                                         "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                         "org.gnome.SessionManager"},
                env.temporaire() / "faux.log");
            ASSERT_TRUE(test::attendre([] { return nom_sur_le_bus("org.gnome.SessionManager"); }, 30s))
                << faux->journal();
            auto r = appeler("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.freedesktop.DBus.Mock.AddMethod",
                             {"", "RegisterClient", "ss", "o", "ret = dbus.ObjectPath('/org/gnome/SessionManager/Client1')"});
            ASSERT_EQ(r.code, 0) << r.erreurs;
            r = appeler("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.freedesktop.DBus.Mock.AddObject",
                        {"/org/gnome/SessionManager/Client1", "org.gnome.SessionManager.ClientPrivate", "{}",
                         "[('EndSessionResponse', 'bs', '', '')]"});
            ASSERT_EQ(r.code, 0) << r.erreurs;
        }

        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        // Registered with the session (the delay inhibitor, the client): then the session ends.
        const char* attendu = c.logind ? "delay" : "RegisterClient";
        ASSERT_TRUE(test::attendre([&] { return lire_si_present(appels).find(attendu) != std::string::npos; }, 90s))
            << appli.journal() << lire_si_present(appels);
        auto r = c.logind ? appeler("org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.DBus.Mock.EmitSignal",
                                    {"org.freedesktop.login1.Manager", "PrepareForShutdown", "b", "[<true>]"})
                          : appeler("org.gnome.SessionManager", "/org/gnome/SessionManager/Client1",
                                    "org.freedesktop.DBus.Mock.EmitSignal",
                                    {"org.gnome.SessionManager.ClientPrivate", "EndSession", "u", "[<uint32 0>]"});
        ASSERT_EQ(r.code, 0) << r.erreurs;
        auto fin = appli.fin(60s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
        EXPECT_NE(appli.journal().find("sortie demandée par la fin de la session"), std::string::npos)
            << appli.journal();
        if (!c.logind) {
            EXPECT_TRUE(test::attendre(
                [&] { return lire_si_present(appels).find("EndSessionResponse") != std::string::npos; }, 10s))
                << lire_si_present(appels);
        }
    }
}

namespace {

// A text document of the user's (Markdown: it opens in a text window).
fs::path document_texte(const fs::path& dossier)
{
    const fs::path notes = dossier / "notes.md";
    test::ecrire_fichier(notes, "# Notes\n\nun\n");
    return notes;
}

std::string nom_processus(int pid)
{
    std::string nom = lire_si_present("/proc/" + std::to_string(pid) + "/comm");
    while (!nom.empty() && nom.back() == '\n')
        nom.pop_back();
    return nom;
}

// The environment of the windowed program with its site out of reach (the offline editor).
void preparer_hors_ligne(test::EnvironnementIsole& env)
{
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("BRENZA_URL", "http://127.0.0.1:1/");
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    env.definir("LANGUAGE", "fr");
}

// Ctrl+S in the window titled `titre` until `enregistre` holds (a bounded wait).
bool enregistrer_jusqua(std::string_view titre, const std::function<bool()>& enregistre)
{
    return test::attendre(
        [&] {
            if (auto f = fenetre_document(titre))
                enregistrer_dans(f->id);
            for (int i = 0; i < 20; ++i) {
                if (enregistre())
                    return true;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        },
        90s);
}

} // namespace

// A modified offline Word document and a modified text document, then a quit nobody can
// answer (SIGTERM; logind's PrepareForShutdown, followed by a start the next morning), then a
// start: both documents come back with what the user typed (a save then writes it into the
// files). The web engine's helpers run
// with the quit signals unblocked. ZIZUZE_ESSAI_TOURS repeats the rounds.
TEST(VieProgramme, LesBrouillonsDUneSortieReviennentAuDemarrage)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr) << "run under dbus-run-session";
    ASSERT_TRUE(test::outil_present("unzip") && test::outil_present("zip"));
    const char* t = std::getenv("ZIZUZE_ESSAI_TOURS");
    const int tours = std::max(1, t ? std::atoi(t) : 1);
    for (int tour = 0; tour < tours; ++tour)
        for (const bool logind : {false, true}) {
            SCOPED_TRACE(std::string(logind ? "PrepareForShutdown" : "SIGTERM") + ", tour " + std::to_string(tour));
            test::EnvironnementIsole env;
            preparer_hors_ligne(env);
            env.definir("DBUS_SYSTEM_BUS_ADDRESS", std::string(bus));
            const fs::path dossier = env.home() / "Documents";
            fs::create_directories(dossier);
            const fs::path docx = document_word(dossier);
            const fs::path notes = document_texte(dossier);
            const std::string docx_avant = test::corps_document_word(docx);
            ASSERT_NE(docx_avant.find("Bonjour le monde"), std::string::npos);

            const fs::path appels = env.temporaire() / "appels.log";
            std::unique_ptr<test::Lancement> faux;
            if (logind) {
                faux = std::make_unique<test::Lancement>(
                    std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "logind", "-l",
                                             appels.string()},
                    env.temporaire() / "faux.log");
                ASSERT_TRUE(test::attendre([] { return nom_sur_le_bus("org.freedesktop.login1"); }, 30s))
                    << faux->journal();
            }

            std::string journal;
            {
                test::Lancement appli({test::programme_brenza().string(), docx.string(), notes.string()},
                                      env.temporaire() / "premier.log", dossier);
                ASSERT_TRUE(appli.lance());
                EXPECT_EQ(saisir_dans("rapport.docx"), "") << appli.journal();
                EXPECT_EQ(saisir_dans("notes.md"), "") << appli.journal();
                // The web engine's helpers can be stopped by kill: the quit signals are not blocked.
                int aides = 0;
                for (int pid : test::descendants(appli.pid()))
                    if (nom_processus(pid).starts_with("WebKit")) {
                        ++aides;
                        EXPECT_EQ(test::signaux_de_sortie_retenus(pid), std::vector<std::string>{}) << nom_processus(pid);
                    }
                EXPECT_GE(aides, 2) << "WebKitNetworkProcess and WebKitWebProcess";
                EXPECT_EQ(test::signaux_de_sortie_retenus(appli.pid()), std::vector<std::string>{});
                if (logind) {
                    ASSERT_TRUE(test::attendre(
                        [&] { return lire_si_present(appels).find("delay") != std::string::npos; }, 60s))
                        << appli.journal();
                    auto r = appeler("org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.DBus.Mock.EmitSignal",
                                     {"org.freedesktop.login1.Manager", "PrepareForShutdown", "b", "[<true>]"});
                    ASSERT_EQ(r.code, 0) << r.erreurs;
                } else {
                    ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
                }
                auto fin = appli.fin(90s);
                journal = appli.journal();
                ASSERT_TRUE(fin) << journal;
                EXPECT_EQ(*fin, 0) << journal;
            }
            EXPECT_NE(journal.find("brouillons gardés pour 2 document(s) modifié(s) sur 2"), std::string::npos)
                << journal;
            EXPECT_EQ(journal.find("brouillon non gardé"), std::string::npos) << journal;
            // The quit saved nothing over the user's files.
            EXPECT_EQ(test::lire_fichier(notes), "# Notes\n\nun\n");
            EXPECT_EQ(test::corps_document_word(docx), docx_avant);
            // A shutdown's next start is the next morning: the list the quit wrote is ten hours old.
            if (logind) {
                const fs::path liste = env.donnees() / "com.brenza.desktop" / "documents-ouverts.json";
                auto v = json::parse(lire_si_present(liste), nullptr, false);
                ASSERT_TRUE(v.is_object() && v["ecrit"].is_number_unsigned()) << lire_si_present(liste);
                v["ecrit"] = v["ecrit"].get<std::uint64_t>() - 10 * 3600 * 1000;
                test::ecrire_fichier(liste, v.dump());
            }

            // The next start: both documents reopen with what was typed; saved, it lands in the files.
            test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "second.log", dossier);
            ASSERT_TRUE(appli.lance());
            EXPECT_TRUE(test::attendre([] { return fenetre_document("rapport.docx") && fenetre_document("notes.md"); },
                                       100s))
                << test::noms_fenetres(test::fenetres_visibles()) << appli.journal();
            EXPECT_TRUE(enregistrer_jusqua("rapport.docx", [&] { return test::corps_document_word(docx).find("abc") != std::string::npos; }))
                << test::corps_document_word(docx) << appli.journal();
            EXPECT_TRUE(enregistrer_jusqua("notes.md", [&] { return test::lire_fichier(notes).find("abc") != std::string::npos; }))
                << test::lire_fichier(notes) << appli.journal();
            EXPECT_NE(test::corps_document_word(docx).find("Bonjour le monde"), std::string::npos) << test::corps_document_word(docx);
            EXPECT_TRUE(test::lire_fichier(notes).starts_with("# Notes\n")) << test::lire_fichier(notes);
            ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
            auto fin = appli.fin(90s);
            ASSERT_TRUE(fin) << appli.journal();
            EXPECT_EQ(*fin, 0) << appli.journal();
        }
}

// The data folder fills up while an offline document has unsaved changes: the quit's journal
// names the document whose changes are lost, claims no draft, and records nothing to reopen.
TEST(VieProgramme, UnBrouillonQueLeDisquePleinNAPasPrisEstNomme)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounts a tmpfs: run as root, as CI does";
    test::EnvironnementIsole env;
    preparer_hors_ligne(env);
    const fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    const fs::path docx = document_word(dossier);
    Tmpfs disque(env.donnees(), "size=48m,mode=0700");
    ASSERT_TRUE(disque.monte) << std::strerror(errno);

    test::Lancement appli({test::programme_brenza().string(), docx.string()}, env.temporaire() / "programme.log",
                          dossier);
    ASSERT_TRUE(appli.lance());
    EXPECT_EQ(saisir_dans("rapport.docx"), "") << appli.journal();
    // The disk fills up, to the last byte.
    const fs::path plein = env.donnees() / "remplissage";
    {
        const int fd = ::open(plein.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string bloc(1 << 16, 'x');
        for (std::size_t taille : {std::size_t{1} << 16, std::size_t{4096}, std::size_t{1}})
            while (::write(fd, bloc.data(), taille) == static_cast<ssize_t>(taille))
                ;
        ::close(fd);
    }
    ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
    auto fin = appli.fin(90s);
    const std::string journal = appli.journal();
    ASSERT_TRUE(fin) << journal;
    EXPECT_EQ(*fin, 0) << journal;
    EXPECT_NE(journal.find("sortie : brouillon non gardé pour " + docx.string() +
                           " : ses modifications non enregistrées sont perdues"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("brouillons gardés pour 0 document(s) modifié(s) sur 1"), std::string::npos) << journal;
    const fs::path donnees = env.donnees() / "com.brenza.desktop";
    EXPECT_EQ(brouillons_ecrits(donnees / "brouillons-office"), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_FALSE(fs::exists(donnees / "documents-ouverts.json", ec));
}
