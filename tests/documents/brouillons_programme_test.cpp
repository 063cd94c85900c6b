// brenza-desktop in real windows with its site out of reach (the offline editor), drafts of three
// documents (.md, .txt, .docx) kept by a quit nobody answered:
// - another program changes the files; at the next start each window says so before anything
//   can be saved, and each answer gives the bytes it promises (the other program's change kept
//   unless the user takes the draft);
// - starts that reopen them, cut by SIGTERM in their first 1.5 s, end cleanly and lose none:
//   the start after them brings all three back;
// - a quit on a full disk: the next start names the documents whose changes were not kept.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/document_word.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/gestionnaires_x.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using horloge = std::chrono::steady_clock;

namespace {

const std::string NOTES = "# Notes\n\nun\n";
const std::string LETTRE = "Bonjour,\r\nà demain.\r\n";
const char* const NOMS[] = {"notes.md", "lettre.txt", "rapport.docx"};

// The windowed program with its site out of reach, speaking French.
void preparer(test::EnvironnementIsole& env)
{
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("BRENZA_URL", "http://127.0.0.1:1/");
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    env.definir("LC_MESSAGES", std::nullopt);
    env.definir("LANGUAGE", "fr");
}

// Started in the session's locale; the test's own X tools read names in one this system has.
std::unique_ptr<test::Lancement> lancer(test::EnvironnementIsole& env, const std::vector<std::string>& fichiers,
                                        const fs::path& dossier, const std::string& nom)
{
    std::vector<std::string> arguments{test::programme_brenza().string()};
    arguments.insert(arguments.end(), fichiers.begin(), fichiers.end());
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "fr_FR.UTF-8");
    auto appli = std::make_unique<test::Lancement>(arguments, env.temporaire() / (nom + ".log"), dossier);
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    return appli;
}

std::optional<test::FenetreX> fenetre_document(std::string_view nom)
{
    for (const auto& f : test::fenetres_visibles())
        if (f.nom.find(nom) != std::string::npos && f.largeur > 200)
            return f;
    return std::nullopt;
}

// The window's pixels as the screen shows them (no compositor runs), as 0xRRGGBB; raised first
// (the documents' windows open one over the other).
std::vector<unsigned long> pixels(const test::FenetreX& f, bool lever = false)
{
    std::vector<unsigned long> r;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return r;
    if (lever) {
        XRaiseWindow(d, static_cast<Window>(std::stoul(f.id, nullptr, 16)));
        XSync(d, False);
        std::this_thread::sleep_for(400ms);
    }
    const int x = std::max(f.x, 0), y = std::max(f.y, 0);
    const int l = std::min(f.x + f.largeur, DisplayWidth(d, DefaultScreen(d))) - x;
    const int h = std::min(f.y + f.hauteur, DisplayHeight(d, DefaultScreen(d))) - y;
    if (l > 0 && h > 0)
        if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, l, h, AllPlanes, ZPixmap)) {
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < l; ++i)
                    r.push_back(XGetPixel(image, i, j) & 0xffffff);
            XDestroyImage(image);
        }
    XCloseDisplay(d);
    return r;
}

// The highlighted choice of a question on screen: the editor's accent colour (#5F62F0) fills
// its button; nothing else of the editor's screens has it.
bool question_montree(std::string_view nom)
{
    auto f = fenetre_document(nom);
    if (!f)
        return false;
    std::size_t n = 0;
    for (unsigned long p : pixels(*f, true)) {
        const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        n += std::abs(r - 0x5f) <= 10 && std::abs(g - 0x62) <= 10 && std::abs(b - 0xf0) <= 10;
    }
    return n > 400;
}

// Keys in the document's window, raised and given the keyboard first.
void touches(const test::FenetreX& f, const std::vector<std::pair<KeySym, bool>>& suite)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    const Window w = static_cast<Window>(std::stoul(f.id, nullptr, 16));
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(300ms);
    const KeyCode maj = XKeysymToKeycode(d, XK_Shift_L);
    for (const auto& [k, avec_maj] : suite) {
        if (avec_maj)
            XTestFakeKeyEvent(d, maj, True, CurrentTime);
        const KeyCode c = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, c, True, CurrentTime);
        XTestFakeKeyEvent(d, c, False, CurrentTime);
        if (avec_maj)
            XTestFakeKeyEvent(d, maj, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(150ms);
    }
    XCloseDisplay(d);
}

// A user types " abc" at the end of the document, once its editor shows it: keys go in once the
// window stopped changing, and again until the window changes after them. Nothing waits after
// that: a user may quit the instant the keys show.
std::string saisir(std::string_view nom)
{
    std::optional<test::FenetreX> f;
    if (!test::attendre([&] { return (f = fenetre_document(nom)).has_value(); }, 100s, nom))
        return "fenêtre absente : " + test::noms_fenetres(test::fenetres_visibles());
    auto ecart = [](const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
        if (a.empty() || a.size() != b.size())
            return std::max({a.size(), b.size(), std::size_t{1}});
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    for (const auto limite = horloge::now() + 90s; horloge::now() < limite;) {
        const auto avant = pixels(*f);
        std::this_thread::sleep_for(1s);
        if (ecart(avant, pixels(*f)) > 150)
            continue;
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return "affichage X inaccessible";
        const Window w = static_cast<Window>(std::stoul(f->id, nullptr, 16));
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        int x = 0, y = 0;
        Window enfant;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), f->largeur / 2, f->hauteur / 2, &x, &y, &enfant);
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
        std::this_thread::sleep_for(300ms);
        touches(*f, {{XK_End, false}, {XK_space, false}, {XK_a, false}, {XK_b, false}, {XK_c, false}});
        // Typed once the keys show: the quit that may follow at once asks the page itself,
        // whose own word on its change comes 800 ms later.
        if (test::attendre(
                [&] {
                    const auto n = ecart(avant, pixels(*f));
                    return n > 150 && n < avant.size() / 10;
                },
                2s))
            return "";
    }
    return "le document n'a pas changé sous la saisie";
}

// The drafts kept by a quit, made once per test program: the documents in a folder that stays
// (a draft belongs to its file's path), and the data folder as the quit left it.
struct Brouillons {
    test::DossierTemporaire racine{"zizuze-brouillons"};
    fs::path documents = racine / "Documents";
    fs::path donnees = racine / "donnees";
    std::string docx_avant;
    std::string erreur;

    fs::path chemin(const char* nom) const { return documents / nom; }

    // The documents as they were, and the data a start finds: the drafts and the reopening list.
    void remettre(const test::EnvironnementIsole& env) const
    {
        test::ecrire_fichier(chemin("notes.md"), NOTES);
        test::ecrire_fichier(chemin("lettre.txt"), LETTRE);
        test::ecrire_fichier(chemin("rapport.docx"), docx_avant);
        for (const auto& e : fs::directory_iterator(documents))
            if (std::find(std::begin(NOMS), std::end(NOMS), e.path().filename()) == std::end(NOMS))
                fs::remove_all(e.path());
        const fs::path cible = env.donnees() / "com.brenza.desktop";
        fs::remove_all(cible);
        fs::create_directories(cible.parent_path());
        fs::copy(donnees, cible, fs::copy_options::recursive);
    }
};

void garder_brouillons(Brouillons& b)
{
    {
        fs::create_directories(b.documents);
        b.docx_avant = test::octets_document_word(b.racine.chemin(), {"Bonjour le monde"});
        test::EnvironnementIsole env;
        preparer(env);
        test::ecrire_fichier(b.chemin("notes.md"), NOTES);
        test::ecrire_fichier(b.chemin("lettre.txt"), LETTRE);
        test::ecrire_fichier(b.chemin("rapport.docx"), b.docx_avant);
        auto appli = lancer(env, {"notes.md", "lettre.txt", "rapport.docx"}, b.documents, "brouillons");
        for (const char* nom : NOMS)
            if (b.erreur.empty())
                b.erreur = saisir(nom);
        ::kill(appli->pid(), SIGTERM);
        const auto fin = appli->fin(90s);
        const std::string journal = appli->journal();
        if (b.erreur.empty() && (!fin || *fin != 0))
            b.erreur = "la sortie n'a pas fini proprement";
        if (b.erreur.empty() && journal.find("brouillons gardés pour 3 document(s) modifié(s) sur 3") == std::string::npos)
            b.erreur = "brouillons non gardés";
        if (!b.erreur.empty())
            b.erreur += "\n" + journal;
        fs::copy(env.donnees() / "com.brenza.desktop", b.donnees, fs::copy_options::recursive);
    }
}

const Brouillons& brouillons()
{
    static Brouillons b;
    static const bool fait = (garder_brouillons(b), true);
    (void)fait;
    return b;
}

// The other program's change: a line at the end of each text, a paragraph in the Word document.
void changer_ailleurs(const Brouillons& b)
{
    test::ecrire_fichier(b.chemin("notes.md"), NOTES + "EXTERNE\n");
    test::ecrire_fichier(b.chemin("lettre.txt"), LETTRE + "EXTERNE\r\n");
    test::ecrire_fichier(b.chemin("rapport.docx"), test::octets_document_word(b.racine.chemin(), {"Bonjour le monde", "EXTERNE"}));
}

// What a document holds, as a user reads it back (a Word document's body text).
std::string contenu(const fs::path& f)
{
    return f.extension() == ".docx" ? test::corps_document_word(f) : test::lire_fichier(f);
}

bool fin_propre(test::Lancement& appli)
{
    ::kill(appli.pid(), SIGTERM);
    auto fin = appli.fin(90s);
    return fin && *fin == 0;
}

} // namespace

// Each answer to the notice, for the three documents at once: the file as it is now (the
// reopening at start), the draft instead (the reopening at start), both as two files (the
// files opened by hand, the highlighted answer). Ctrl+S while the notice shows writes nothing.
TEST(BrouillonsProgramme, UnFichierChangeDepuisSonBrouillonEstDitEtChaqueReponseTientParole)
{
    ASSERT_TRUE(test::outil_present("zip") && test::outil_present("unzip"));
    const Brouillons& b = brouillons();
    ASSERT_EQ(b.erreur, "");
    const struct {
        const char* choix;
        bool a_la_main;
        std::vector<std::pair<KeySym, bool>> touches;
    } cas[] = {
        {"fichier", false, {{XK_Tab, true}, {XK_Tab, true}, {XK_Return, false}}},
        {"brouillon", false, {{XK_Tab, true}, {XK_Return, false}}},
        {"les deux", true, {{XK_Return, false}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.choix);
        test::EnvironnementIsole env;
        preparer(env);
        b.remettre(env);
        changer_ailleurs(b);
        std::map<std::string, std::string> externes;
        for (const char* nom : NOMS)
            externes[nom] = test::lire_fichier(b.chemin(nom));
        std::vector<std::string> fichiers;
        if (c.a_la_main) {
            fs::remove(env.donnees() / "com.brenza.desktop" / "documents-ouverts.json");
            fichiers.assign(std::begin(NOMS), std::end(NOMS));
        }
        auto appli = lancer(env, fichiers, b.documents, "programme");
        for (const char* nom : NOMS) {
            SCOPED_TRACE(nom);
            ASSERT_TRUE(test::attendre([&] { return question_montree(nom); }, 100s, "la question"))
                << test::noms_fenetres(test::fenetres_visibles()) << appli->journal();
            // Saving before the answer writes nothing over the file.
            test::ctrl_s(std::stoul(fenetre_document(nom)->id, nullptr, 16));
            std::this_thread::sleep_for(500ms);
            touches(*fenetre_document(nom), c.touches);
            EXPECT_TRUE(test::attendre([&] { return !question_montree(nom); }, 30s, "la réponse"))
                << appli->journal();
        }
        const std::string journal_debut = appli->journal();
        for (const char* nom : NOMS)
            EXPECT_NE(journal_debut.find("/" + std::string(nom) + " : le fichier a changé depuis"), std::string::npos)
                << journal_debut;
        const std::string choix = c.choix;
        for (const char* nom : NOMS) {
            SCOPED_TRACE(nom);
            const fs::path f = b.chemin(nom);
            if (choix == "brouillon") {
                // Taken: Ctrl+S writes what the user typed over the other program's change.
                const bool ecrit = test::attendre(
                    [&] {
                        if (auto w = fenetre_document(nom))
                            test::ctrl_s(std::stoul(w->id, nullptr, 16));
                        std::this_thread::sleep_for(1s);
                        return contenu(f).find("abc") != std::string::npos;
                    },
                    60s, "l'enregistrement");
                EXPECT_TRUE(ecrit) << contenu(f) << appli->journal();
                EXPECT_EQ(contenu(f).find("EXTERNE"), std::string::npos) << contenu(f);
                continue;
            }
            if (choix == "les deux") {
                // The draft as a new file beside it, named in the user's language.
                const fs::path copie = b.documents / (f.stem().string() + " (mes modifications)" + f.extension().string());
                EXPECT_TRUE(test::attendre([&] { return contenu(copie).find("abc") != std::string::npos; }, 30s))
                    << appli->journal();
                EXPECT_EQ(contenu(copie).find("EXTERNE"), std::string::npos) << contenu(copie);
            }
            // The other program's change, byte for byte, and the draft gone.
            EXPECT_EQ(test::lire_fichier(f), externes[nom]);
        }
        if (choix != "brouillon") {
            std::vector<fs::path> restes;
            EXPECT_TRUE(test::attendre(
                [&] {
                    restes.clear();
                    for (const char* dossier : {"brouillons-texte", "brouillons-office"}) {
                        std::error_code ec;
                        for (const auto& e : fs::directory_iterator(env.donnees() / "com.brenza.desktop" / dossier, ec))
                            restes.push_back(e.path());
                    }
                    return restes.empty();
                },
                30s, "les brouillons effacés"))
                << restes.front();
        }
        EXPECT_TRUE(fin_propre(*appli)) << appli->journal();
        if (choix != "brouillon") {
            for (const char* nom : NOMS)
                EXPECT_EQ(test::lire_fichier(b.chemin(nom)), externes[nom]) << nom << " after the quit";
        }
    }
}

// SIGTERM at instants through a start that reopens the drafts (from its exec to 1.5 s after),
// each start on what the cut before it left, then a plain start: the three documents come back.
// Each cut ends by the quit (or, for a signal before the program could do anything, by the
// signal), never by a crash: the quit comes while the reopening is under way, and nothing of
// it may run on into the process's exit.
TEST(BrouillonsProgramme, UnDemarrageCoupeNePerdAucunDocumentARouvrir)
{
    const Brouillons& b = brouillons();
    ASSERT_EQ(b.erreur, "");
    test::EnvironnementIsole env;
    preparer(env);
    b.remettre(env);
    std::error_code ec;
    const fs::path moi = fs::read_symlink("/proc/self/exe", ec);
    for (auto apres : {0ms, 100ms, 200ms, 250ms, 300ms, 350ms, 400ms, 500ms, 700ms, 1000ms, 1500ms}) {
        SCOPED_TRACE(std::to_string(apres.count()) + " ms");
        auto coupe = lancer(env, {}, b.documents, "coupe-" + std::to_string(apres.count()));
        // From the exec on: the process runs the program, no longer this test.
        ASSERT_TRUE(test::attendre(
            [&] {
                std::error_code e;
                auto exe = fs::read_symlink("/proc/" + std::to_string(coupe->pid()) + "/exe", e);
                return !e && exe != moi;
            },
            10s));
        std::this_thread::sleep_for(apres);
        ASSERT_EQ(::kill(coupe->pid(), SIGTERM), 0);
        auto fin = coupe->fin(90s);
        ASSERT_TRUE(fin) << coupe->journal();
        EXPECT_TRUE(*fin == 0 || *fin == 128 + SIGTERM) << *fin << coupe->journal();
    }
    auto appli = lancer(env, {}, b.documents, "suivant");
    EXPECT_TRUE(test::attendre(
        [&] {
            return std::all_of(std::begin(NOMS), std::end(NOMS),
                               [](const char* nom) { return fenetre_document(nom).has_value(); });
        },
        100s, "les trois documents"))
        << test::noms_fenetres(test::fenetres_visibles()) << appli->journal();
    EXPECT_TRUE(fin_propre(*appli)) << appli->journal();
}

namespace {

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

std::size_t occurrences(const std::string& texte, const std::string& motif)
{
    std::size_t n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        ++n;
    return n;
}

} // namespace

// The data disk fills up while two documents have unsaved changes; the quit cannot keep them.
// The next start says so once, in one notification naming both; the start after it says nothing.
TEST(BrouillonsProgramme, LeDemarrageSuivantNommeLesModificationsQueLeDisquePleinNAPasPrises)
{
    ASSERT_EQ(::geteuid(), 0u) << "mounts a tmpfs: run as root, as CI does";
    test::EnvironnementIsole env;
    preparer(env);
    const fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    test::ecrire_fichier(dossier / "notes.md", NOTES);
    test::ecrire_fichier(dossier / "rapport.docx", test::octets_document_word(env.temporaire(), {"Bonjour le monde"}));
    Tmpfs disque(env.donnees(), "size=48m,mode=0700");
    ASSERT_TRUE(disque.monte) << std::strerror(errno);
    {
        auto appli = lancer(env, {"notes.md", "rapport.docx"}, dossier, "programme");
        EXPECT_EQ(saisir("notes.md"), "") << appli->journal();
        EXPECT_EQ(saisir("rapport.docx"), "") << appli->journal();
        const fs::path plein = env.donnees() / "remplissage";
        const int fd = ::open(plein.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string bloc(1 << 16, 'x');
        for (std::size_t taille : {std::size_t{1} << 16, std::size_t{4096}, std::size_t{1}})
            while (::write(fd, bloc.data(), taille) == static_cast<ssize_t>(taille))
                ;
        ::close(fd);
        EXPECT_TRUE(fin_propre(*appli)) << appli->journal();
        EXPECT_NE(appli->journal().find("brouillons gardés pour 0 document(s) modifié(s) sur 2"), std::string::npos)
            << appli->journal();
    }
    // The next starts, headless, on the disk still full.
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0\n");
    for (int tour = 0; tour < 2; ++tour) {
        SCOPED_TRACE(tour);
        const fs::path moteur = env.temporaire() / ("moteur" + std::to_string(tour) + ".log");
        env.definir("ZIZUZE_SANS_TETE_JOURNAL", moteur.string());
        auto appli = lancer(env, {}, dossier, "suivant" + std::to_string(tour));
        auto fin = appli->fin(90s);
        ASSERT_TRUE(fin) << appli->journal();
        EXPECT_EQ(*fin, 0) << appli->journal();
        std::string notifications;
        for (const auto& l : test::lignes_fichier(moteur))
            if (l.starts_with("notification "))
                notifications += l + "\n";
        if (tour == 0) {
            EXPECT_EQ(occurrences(notifications, "notification Modifications non gardées : "), 1u) << notifications;
            EXPECT_NE(notifications.find("« notes.md »"), std::string::npos) << notifications;
            EXPECT_NE(notifications.find("« rapport.docx »"), std::string::npos) << notifications;
        } else {
            EXPECT_EQ(notifications.find("Modifications non gardées"), std::string::npos) << notifications;
        }
    }
}
