// The windows that let clicks through, under real window managers (openbox and metacity, each
// started here on the test's X server): with the drawing overlay open over the whole screen,
// brenza-desktop's main window still takes a click, the banner stays above the glass and its
// two buttons answer; the remote-control frame lets a click through to the window below and
// its banner's stop button ends the control. Also the overlay's screen choice through the
// program with two monitors: a page's thumbnail is logged against no grab of the screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <nlohmann/json.hpp>

#include "site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "capture_native/etat.hpp"
#include "configuration/configuration.hpp"
#include "controle/etat.hpp"
#include "controle/fenetres.hpp"
#include "demarrage/execution.hpp"
#include "documents/etat.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "maj/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"
#include "vitre/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The window manager named by its check window on the root, once it is up.
bool gestionnaire_pret(const std::string& nom)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool ok = false;
    Atom verif = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom nom_wm = XInternAtom(d, "_NET_WM_NAME", True);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", True);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (verif != None && nom_wm != None &&
        XGetWindowProperty(d, DefaultRootWindow(d), verif, 0, 1, False, XA_WINDOW, &type, &format, &n, &reste,
                           &data) == Success &&
        n == 1) {
        Window w = *reinterpret_cast<Window*>(data);
        XFree(data);
        data = nullptr;
        if (XGetWindowProperty(d, w, nom_wm, 0, 64, False, utf8, &type, &format, &n, &reste, &data) == Success &&
            data) {
            std::string v(reinterpret_cast<char*>(data), n);
            std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
            ok = v.find(nom) != std::string::npos;
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return ok;
}

// One window manager for one case, ended with it.
struct Gestionnaire {
    test::DossierTemporaire dossier;
    std::optional<test::Lancement> wm;
    explicit Gestionnaire(const std::string& nom)
    {
        wm.emplace(std::vector<std::string>{"/usr/bin/env", "HOME=" + dossier.chemin().string(), "NO_AT_BRIDGE=1", nom,
                                            "--sm-disable"},
                   dossier.chemin() / (nom + ".log"));
    }
    ~Gestionnaire()
    {
        wm.reset();
        // The next one must not read this one's check window.
        test::attendre([] { return !gestionnaire_pret("openbox") && !gestionnaire_pret("metacity"); }, 10s);
    }
};

struct FenetreVue {
    Window id = 0;
    Window sommet = 0; // its ancestor among the root's children
    std::string nom;
    int x = 0, y = 0, l = 0, h = 0;
};

void parcourir(Display* d, Window racine, Window w, Window sommet, std::vector<FenetreVue>& r)
{
    XWindowAttributes a{};
    if (w != racine) {
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
            return;
        FenetreVue f;
        f.id = w;
        f.sommet = sommet;
        Window enfant = 0;
        XTranslateCoordinates(d, w, racine, 0, 0, &f.x, &f.y, &enfant);
        f.l = a.width;
        f.h = a.height;
        char* nom = nullptr;
        if (XFetchName(d, w, &nom) && nom) {
            f.nom = nom;
            XFree(nom);
        }
        r.push_back(f);
    }
    Window r_, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r_, &parent, &enfants, &n))
        return;
    for (unsigned i = 0; i < n; ++i)
        parcourir(d, racine, enfants[i], w == racine ? enfants[i] : sommet, r);
    if (enfants)
        XFree(enfants);
}

// Every viewable window with its place on screen, the root's children bottom to top.
std::vector<FenetreVue> fenetres_vues()
{
    std::vector<FenetreVue> r;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return r;
    parcourir(d, DefaultRootWindow(d), DefaultRootWindow(d), 0, r);
    XCloseDisplay(d);
    return r;
}

std::optional<FenetreVue> fenetre_de_taille(int l, int h, const std::string& nom = {})
{
    for (const auto& f : fenetres_vues())
        if (f.l == l && f.h == h && (nom.empty() || f.nom == nom))
            return f;
    return std::nullopt;
}

// Stacking order of two top-level windows: true when a lies above b.
bool au_dessus(Window a, Window b)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Window r_, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    int ia = -1, ib = -1;
    if (XQueryTree(d, DefaultRootWindow(d), &r_, &parent, &enfants, &n))
        for (unsigned i = 0; i < n; ++i) {
            if (enfants[i] == a)
                ia = int(i);
            if (enfants[i] == b)
                ib = int(i);
        }
    if (enfants)
        XFree(enfants);
    XCloseDisplay(d);
    return ia >= 0 && ib >= 0 && ia > ib;
}

// A user's click, as the X server gets it.
void cliquer(int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(30ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

// Clicks along the middle of a banner, left to right from `depuis`, until `vu` holds; the x
// of the click that did it.
std::optional<int> cliquer_le_long(const FenetreVue& b, int depuis, const std::function<bool()>& vu)
{
    for (int x = std::max(depuis, b.x + 4); x < b.x + b.l - 2; x += 10) {
        cliquer(x, b.y + b.h / 2);
        if (test::attendre(vu, 400ms))
            return x;
    }
    return std::nullopt;
}

class Traversee : public ::testing::TestWithParam<std::string> {};

const char* PRINCIPALE_VITRE = R"(<!doctype html><html><head><title>ZIZUZE</title></head>
<body style='margin:0;height:100vh;background:#335577'><script>
function envoyer(t){fetch('/journal',{method:'POST',body:t});}
document.addEventListener('mousedown',function(e){envoyer('clic '+e.screenX+' '+e.screenY);});
window.addEventListener('zizuze:vitre',function(e){envoyer('evenement '+e.detail);});
(function pret(){if(!window.__ZIZUZE__){setTimeout(pret,100);return;}
  setInterval(function(){window.__ZIZUZE__.invoke('vitre_vivant',{});},1000);
  window.__ZIZUZE__.invoke('vitre_ouvrir',{cible:{surface:'natif',x:0,y:0,largeur:1920,hauteur:1080},
    textes:{texte:'Léa dessine',effacer:'Effacer',arreter:'Arrêter'}}).then(
    function(r){envoyer('ouvrir '+r);},function(e){envoyer('ouvrir erreur '+e);});})();
</script></body></html>)";

} // namespace

// brenza-desktop itself, its main page opening the overlay over the whole screen.
TEST_P(Traversee, VitreDuProgramme)
{
    Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(test::attendre([&] { return gestionnaire_pret(GetParam()); }, 20s)) << gestionnaire.wm->journal();

    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    test::Journal journal;
    test::SiteLocal site({{"/", PRINCIPALE_VITRE}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());

    ASSERT_TRUE(test::attendre([&] { return journal.commence("ouvrir "); }, 120s)) << appli.journal();
    ASSERT_TRUE(journal.contient("ouvrir true")) << journal.tout() << appli.journal();
    std::optional<FenetreVue> vitre, bandeau, principale;
    ASSERT_TRUE(test::attendre(
        [&] {
            vitre = fenetre_de_taille(1920, 1080, "ZIZUZE");
            bandeau = fenetre_de_taille(560, 52);
            principale = fenetre_de_taille(1280, 820);
            return vitre && bandeau && principale;
        },
        30s))
        << appli.journal();
    std::this_thread::sleep_for(1s); // the banner's page paints

    EXPECT_EQ(vitre->x, 0);
    EXPECT_EQ(vitre->y, 0);
    EXPECT_EQ(vitre->sommet, vitre->id) << "the glass is never framed";
    EXPECT_EQ(bandeau->sommet, bandeau->id) << "the banner is never framed";
    EXPECT_EQ(bandeau->x, (1920 - 560) / 2);
    EXPECT_EQ(bandeau->y, 10);
    EXPECT_TRUE(au_dessus(bandeau->sommet, vitre->sommet)) << "the banner lies above the glass";
    EXPECT_TRUE(au_dessus(vitre->sommet, principale->sommet)) << "the glass lies above the main window";

    // A click through the glass reaches the main window below it.
    cliquer(principale->x + principale->l / 2, principale->y + principale->h / 2);
    EXPECT_TRUE(test::attendre([&] { return journal.commence("clic "); }, 5s)) << journal.tout();
    EXPECT_TRUE(fenetre_de_taille(1920, 1080, "ZIZUZE")) << "the glass stays";

    // The banner's buttons: clear, then stop, left to right.
    auto efface = cliquer_le_long(*bandeau, 0, [&] { return journal.contient("evenement efface"); });
    ASSERT_TRUE(efface) << journal.tout() << appli.journal();
    auto arret = cliquer_le_long(*bandeau, *efface + 10, [&] { return journal.contient("evenement arret"); });
    ASSERT_TRUE(arret) << journal.tout() << appli.journal();
    EXPECT_GT(*arret, *efface);
    EXPECT_TRUE(test::attendre([] { return !fenetre_de_taille(560, 52) && !fenetre_de_taille(1920, 1080, "ZIZUZE"); },
                               10s));
    appli.arreter();
}

// The remote-control frame and its banner, made by the control module in the program's own
// application (GTK backend, command table) over the whole screen.
TEST_P(Traversee, CadreDeControle)
{
    Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(test::attendre([&] { return gestionnaire_pret(GetParam()); }, 20s)) << gestionnaire.wm->journal();

    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    test::Journal journal;
    const std::string page = R"(<!doctype html><html><head><title>Principale</title></head>
<body style='margin:0;height:100vh;background:#335577'><script>
function envoyer(t){fetch('/journal',{method:'POST',body:t});}
document.addEventListener('mousedown',function(e){envoyer('clic');});
window.controleArretLocal=function(){envoyer('arret');};
envoyer('pret');
</script></body></html>)";
    test::SiteLocal site({{"/", page}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<pdf::FichiersPdf>()
        .gerer<vitre::EtatVitre>()
        .gerer<capture_native::EtatCaptureNative>()
        .gerer<controle::EtatControle>();
    c.gestionnaire_ipc(commandes::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto construite = c.construire(std::move(*contexte));
    ASSERT_TRUE(construite) << construite.error();
    auto a = *construite;

    struct {
        bool pret = false, creees = false, vues = false, non_encadrees = false, bandeau_dessus = false;
        bool clic = false, partis = false;
        std::string erreur;
        std::optional<int> arret;
    } r;
    std::thread controle([&] {
        cadre::OptionsFenetre o;
        o.label = "main";
        o.url = site.origine() + "/";
        o.titre = "Principale";
        o.taille = cadre::Taille{1000, 700};
        o.centree = true;
        if (!a.creer_fenetre(std::move(o)))
            return a.quitter(1);
        r.pret = test::attendre([&] { return journal.contient("pret"); }, 60s);
        auto faites = controle::creer_fenetres_controle(a, controle::Rect{0, 0, 1920, 1080}, 1,
                                                        json{{"texte", "Léa contrôle"}, {"arreter", "Arrêter"}});
        r.creees = faites.has_value();
        if (!faites)
            r.erreur = faites.error();
        std::optional<FenetreVue> cadre_f, bandeau, principale;
        r.vues = test::attendre(
            [&] {
                cadre_f = fenetre_de_taille(1920, 1080, "ZIZUZE");
                bandeau = fenetre_de_taille(640, 56);
                principale = fenetre_de_taille(1000, 700);
                return cadre_f && bandeau && principale;
            },
            30s);
        if (r.vues) {
            std::this_thread::sleep_for(1s);
            r.non_encadrees = cadre_f->sommet == cadre_f->id && bandeau->sommet == bandeau->id;
            r.bandeau_dessus = au_dessus(bandeau->sommet, cadre_f->sommet);
            cliquer(principale->x + principale->l / 2, principale->y + principale->h / 2);
            r.clic = test::attendre([&] { return journal.contient("clic"); }, 5s);
            r.arret = cliquer_le_long(*bandeau, 0, [&] { return journal.contient("arret"); });
            r.partis = test::attendre([&] { return !a.fenetre(controle::LABEL_CADRE) && !a.fenetre(controle::LABEL_BANDEAU); },
                                      10s);
        }
        a.quitter(0);
    });
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(r.pret) << journal.tout();
    ASSERT_TRUE(r.creees) << r.erreur;
    ASSERT_TRUE(r.vues);
    EXPECT_TRUE(r.non_encadrees) << "neither window is framed";
    EXPECT_TRUE(r.bandeau_dessus) << "the banner lies above the frame";
    EXPECT_TRUE(r.clic) << "a click through the frame reaches the window below\n" << journal.tout();
    EXPECT_TRUE(r.arret) << "the banner's stop button answers\n" << journal.tout();
    EXPECT_TRUE(r.partis);
}

INSTANTIATE_TEST_SUITE_P(Gestionnaires, Traversee, ::testing::Values("openbox", "metacity"),
                         [](const auto& info) { return info.param; });

// Two monitors and a page thumbnail: the program logs one absent distance per screen, since
// it takes no thumbnail of them.
TEST(VitreEcrans, AucuneVignetteDesEcrans)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window racine = DefaultRootWindow(d);
    auto moniteur = [&](const char* nom, int x) {
        XRRMonitorInfo m{};
        m.name = XInternAtom(d, nom, False);
        m.x = x;
        m.width = 960;
        m.height = 1080;
        m.mwidth = 250;
        m.mheight = 280;
        XRRSetMonitor(d, racine, &m);
    };
    moniteur("ZV-GAUCHE", 0);
    moniteur("ZV-DROITE", 960);
    XSync(d, False);
    int n = 0;
    XRRFreeMonitors(XRRGetMonitors(d, racine, True, &n));

    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    json vignette = json::array();
    for (int i = 0; i < 432; ++i)
        vignette.push_back(i % 256);
    const json args{{"cible", {{"surface", "monitor"}, {"largeur", 960}, {"hauteur", 1080}, {"vignette", vignette}}},
                    {"textes", json::object()}};
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler main vitre_ouvrir " + args.dump() + "\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(test::attendre([&] { return !test::lignes_fichier(reponses).empty(); }, 60s)) << appli.journal();
    appli.arreter();

    std::string absents = "[None";
    for (int i = 1; i < n; ++i)
        absents += ", None";
    const std::string sortie = appli.journal();
    EXPECT_GE(n, 2);
    EXPECT_NE(sortie.find("écarts des vignettes " + absents + "]"), std::string::npos) << sortie;

    for (const char* nom : {"ZV-GAUCHE", "ZV-DROITE"})
        XRRDeleteMonitor(d, racine, XInternAtom(d, nom, False));
    XSync(d, False);
    XCloseDisplay(d);
}
