// The windows that let clicks through, under real window managers (openbox and metacity, each
// started here on the test's X server): with the drawing overlay open over the whole screen,
// the program's main window still takes a click, the banner stays above the glass and its
// two buttons answer; the remote-control frame lets a click through to the window below and
// its banner's stop button ends the control. Also the overlay's screen choice through the
// program with two monitors: a page's thumbnail is logged against no grab of the screens. And,
// under the same window managers, the quit question stays above a side note the user clicks.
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
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"
#include "documents/question.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "maj/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/gestionnaires_x.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"
#include "vitre/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using test::au_dessus;
using test::cliquer;
using test::FenetreVue;
using test::fenetre_de_taille;
using test::Gestionnaire;
using test::gestionnaire_pret;
using test::position_empilement;
using test::position_empilement_si;
using test::titre_actif;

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

// The question: the one client that is neither the main window nor the note (its title is
// the page's, in the user's language).
std::optional<std::size_t> position_empilement_question()
{
    return position_empilement_si(
        [](const std::string& t) { return !t.empty() && t != "Principale" && t != "Note touchee"; });
}

class Traversee : public ::testing::TestWithParam<std::string> {};

const char* PRINCIPALE_VITRE = R"(<!doctype html><html><head><title>ZIZUZE</title></head>
<body style='margin:0;height:100vh;background:#335577'><script>
function envoyer(t){fetch('/journal',{method:'POST',body:t});}
document.addEventListener('mousedown',function(e){envoyer('clic '+e.screenX+' '+e.screenY);});
window.addEventListener('zizuze:vitre',function(e){envoyer('evenement '+e.detail);});
(function pret(){if(!window.__ZIZUZE__){setTimeout(pret,100);return;}
  setInterval(function(){window.__ZIZUZE__.invoke('vitre_vivant',{}).catch(function(e){envoyer('vivant erreur '+e);});},1000);
  window.__ZIZUZE__.invoke('vitre_ouvrir',{cible:{surface:'natif',x:0,y:0,largeur:1920,hauteur:1080},
    textes:{texte:'Léa dessine',effacer:'Effacer',arreter:'Arrêter'}}).then(
    function(r){envoyer('ouvrir '+r);},function(e){envoyer('ouvrir erreur '+e);});})();
</script></body></html>)";

} // namespace

// The program's own application (GTK backend, command table, the modules' states) on the
// test's site, whose page the access table lets call the overlay and control commands.
std::expected<cadre::Application, std::string> appli_du_programme(const test::SiteLocal& site)
{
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
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    if (!contexte)
        return std::unexpected(contexte.error());
    return c.construire(std::move(*contexte));
}

// The program's main window, its page opening the overlay over the whole screen.
TEST_P(Traversee, VitreDuProgramme)
{
    Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(test::attendre([&] { return gestionnaire_pret(GetParam()); }, 20s)) << gestionnaire.wm->journal();

    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    test::Journal journal;
    test::SiteLocal site({{"/", PRINCIPALE_VITRE}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());
    auto construite = appli_du_programme(site);
    ASSERT_TRUE(construite) << construite.error();
    auto a = *construite;

    struct {
        bool ouverte = false, vues = false, clic = false, restee = false, partis = false;
        bool bandeau_dessus = false, vitre_dessus = false;
        std::optional<FenetreVue> vitre, bandeau, principale;
        std::optional<int> efface, arret;
    } r;
    std::thread controle([&] {
        if (!demarrage::creer_fenetre_principale(a, site.origine() + "/", true))
            return a.quitter(1);
        r.ouverte = test::attendre([&] { return journal.commence("ouvrir "); }, 120s) && journal.contient("ouvrir true");
        if (!r.ouverte)
            return a.quitter(2);
        r.vues = test::attendre(
            [&] {
                r.vitre = fenetre_de_taille(1920, 1080, "ZIZUZE");
                r.bandeau = fenetre_de_taille(560, 52);
                r.principale = fenetre_de_taille(1280, 820);
                return r.vitre && r.bandeau && r.principale;
            },
            30s);
        if (r.vues) {
            std::this_thread::sleep_for(1s); // the banner's page paints
            r.bandeau_dessus = au_dessus(r.bandeau->sommet, r.vitre->sommet);
            r.vitre_dessus = au_dessus(r.vitre->sommet, r.principale->sommet);
            // A click through the glass reaches the main window below it.
            cliquer(r.principale->x + r.principale->l / 2, r.principale->y + r.principale->h / 2);
            r.clic = test::attendre([&] { return journal.commence("clic "); }, 5s);
            r.restee = fenetre_de_taille(1920, 1080, "ZIZUZE").has_value();
            // The banner's buttons: clear, then stop, left to right.
            r.efface = cliquer_le_long(*r.bandeau, 0, [&] { return journal.contient("evenement efface"); });
            if (r.efface)
                r.arret = cliquer_le_long(*r.bandeau, *r.efface + 10, [&] { return journal.contient("evenement arret"); });
            r.partis = test::attendre(
                [] { return !fenetre_de_taille(560, 52) && !fenetre_de_taille(1920, 1080, "ZIZUZE"); }, 10s);
        }
        a.quitter(0);
    });
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(r.ouverte) << journal.tout();
    ASSERT_TRUE(r.vues);
    EXPECT_EQ(r.vitre->x, 0);
    EXPECT_EQ(r.vitre->y, 0);
    EXPECT_EQ(r.vitre->sommet, r.vitre->id) << "the glass is never framed";
    EXPECT_EQ(r.bandeau->sommet, r.bandeau->id) << "the banner is never framed";
    EXPECT_EQ(r.bandeau->x, (1920 - 560) / 2);
    EXPECT_EQ(r.bandeau->y, 10);
    EXPECT_TRUE(r.bandeau_dessus) << "the banner lies above the glass";
    EXPECT_TRUE(r.vitre_dessus) << "the glass lies above the main window";
    EXPECT_TRUE(r.clic) << "a click through the glass reaches the main window\n" << journal.tout();
    EXPECT_TRUE(r.restee) << "the glass stays";
    ASSERT_TRUE(r.efface) << journal.tout();
    ASSERT_TRUE(r.arret) << journal.tout();
    EXPECT_GT(*r.arret, *r.efface);
    EXPECT_TRUE(r.partis);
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

    auto construite = appli_du_programme(site);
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

// The quit question and a side note kept above others, both over the main window: a click on
// the note raises it, and the question still lies above it in the window manager's stacking.
TEST_P(Traversee, QuestionAuDessusDUneNoteTouchee)
{
    Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(test::attendre([&] { return gestionnaire_pret(GetParam()); }, 20s)) << gestionnaire.wm->journal();

    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    test::Journal journal;
    const std::string principale = R"(<!doctype html><html><head><title>Principale</title></head>
<body style='margin:0;height:100vh;background:#335577'></body></html>)";
    const std::string note = R"(<!doctype html><html><head><title>Note touchee</title></head>
<body style='margin:0;height:100vh;background:#ffd54f'><script>
document.addEventListener('mousedown',function(){fetch('/journal',{method:'POST',body:'clic note'});});
</script></body></html>)";
    test::SiteLocal site({{"/", principale}, {"/note", note}},
                         [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());

    auto construite = appli_du_programme(site);
    ASSERT_TRUE(construite) << construite.error();
    auto a = *construite;

    struct {
        bool vues = false, clic = false, focus = false;
        std::optional<bool> dessus_avant, dessus_apres;
        std::string actif;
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
        // A side note kept above others, as its window is made, larger than the question so
        // that a part of it stays out from under the question.
        cadre::OptionsFenetre n;
        n.label = "note-essai";
        n.url = site.origine() + "/note";
        n.titre = "Note touchee";
        n.taille = cadre::Taille{900, 600};
        n.centree = true;
        n.decoree = false;
        n.toujours_devant = true;
        if (!a.creer_fenetre(std::move(n)))
            return a.quitter(2);
        // Its window maps once its web view is up: on a loaded machine that took over 30 s once.
        if (!test::attendre([] { return fenetre_de_taille(900, 600).has_value(); }, 90s))
            return a.quitter(3);
        a.sur_fil_principal([a] { documents::question_fil_fenetre(a, 1, "quitter"); });
        std::optional<FenetreVue> note_vue;
        r.vues = test::attendre(
            [&] {
                note_vue = fenetre_de_taille(900, 600);
                return note_vue && position_empilement("Note touchee") && position_empilement_question();
            },
            30s);
        if (r.vues) {
            std::this_thread::sleep_for(1s);
            r.dessus_avant = position_empilement_question() > position_empilement("Note touchee");
            // The question takes the keyboard focus as it opens (no mere request for attention).
            r.focus = test::attendre(
                [&] {
                    r.actif = titre_actif();
                    return !r.actif.empty() && r.actif != "Principale" && r.actif != "Note touchee";
                },
                5s);
            // The note's top left corner lies outside the question, centred over it. A window
            // manager may take a first click on a window without focus for itself: the user
            // clicks again.
            for (int essai = 0; essai < 5 && !r.clic; ++essai) {
                cliquer(note_vue->x + 20, note_vue->y + 20);
                r.clic = test::attendre([&] { return journal.contient("clic note"); }, 1500ms);
            }
            std::this_thread::sleep_for(1s);
            r.dessus_apres = position_empilement_question() > position_empilement("Note touchee");
        }
        a.quitter(0);
    });
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(r.vues);
    EXPECT_EQ(r.dessus_avant, true) << "the question opens above the note";
    EXPECT_TRUE(r.focus) << "the keyboard focus is on " << r.actif;
    EXPECT_TRUE(r.clic) << "the click reached the note\n" << journal.tout();
    EXPECT_EQ(r.dessus_apres, true) << "a click on the note leaves the question above it";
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
