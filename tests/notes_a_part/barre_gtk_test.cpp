// Side notes with the real tray and real windows under Xvfb, on a private session bus with a
// stand-in tray host and a local site: the tray submenu shows each note's colour swatch;
// while a note is dragged (ghost mode) the open side notes stay shown but let the pointer
// through, and take it again when the page ends the drag or reloads in the middle of one;
// after the closing sequence (quit, keeping documents) took the tray away, the last
// side note closes quietly and the application ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "../cadre_gtk/site_local.hpp"
#include "appli/sortes_documents.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "maj/etat.hpp"
#include "notes_a_part/menu.hpp"
#include "notes_a_part/sequence_fermeture.hpp"
#include "observateur_faux.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The document kinds as the program registers them at start.
[[maybe_unused]] const bool sortes_branchees_barre = appli::brancher_sortes_documents().has_value();

const std::string BARRE_ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string BARRE_ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The main page: sends its notes for the tray, opens the first as a side note, then reports
// a drag out of the page and its end, each step held until the test has looked; then a second
// drag that the page never ends, for it reloads (the reloaded page only says so).
const std::string BARRE_PAGE_PRINCIPALE = R"(<!doctype html><html><head><meta charset="utf-8"><title>ZIZUZE</title></head>
<body><script>
var I=function(n,a){return window.__ZIZUZE__.invoke(n,a);};
function dire(m){return fetch('/journal',{method:'POST',body:m});}
var liberees={},suites={};
window.__suite=function(n){liberees[n]=true;if(suites[n])suites[n]();};
function attendre(n){return new Promise(function(ok){if(liberees[n])ok();else suites[n]=ok;});}
(async function(){
  if(sessionStorage.getItem('rechargee')){dire('page rechargée');return;}
  try{
    await I('notes_a_part_menu',{notes:[{id:')" + BARRE_ID_A + R"(',titre:'Courses',couleur:'#F00'},
                                        {id:')" + BARRE_ID_B + R"(',titre:'Idées',couleur:null}]});
    await I('note_a_part_ouvrir',{id:')" + BARRE_ID_A + R"(',ici:false,ranger:false});
    dire('etape note');await attendre('note');
    await I('note_a_part_fantome',{etat:'dehors',couleur:'#F00'});
    dire('etape fantome');await attendre('fantome');
    await I('note_a_part_fantome',{etat:'fin'});
    dire('fin du glisser');await attendre('rendue');
    await I('note_a_part_fantome',{etat:'dehors',couleur:'#F00'});
    sessionStorage.setItem('rechargee','1');
    dire('second glisser');
  }catch(e){dire('erreur '+e);}
})();
</script></body></html>)";

// A side note: closes itself once the application says messaging is closed.
const std::string BARRE_PAGE_NOTE = R"(<!doctype html><html><head><title>ZIZUZE — NOTE-A</title></head>
<body style='margin:0;height:100vh;background:#ffd54f'><script>
window.addEventListener('zizuze:messagerie',function(e){
  if(!e.detail.ouverte){fetch('/journal',{method:'POST',body:'note fermée'});
    window.__ZIZUZE__.invoke('note_a_part_fermer',{});}});
fetch('/journal',{method:'POST',body:'note prête'});
</script></body></html>)";

// The rectangles of a window's input shape: none when it lets every pointer event through.
std::optional<int> rectangles_entree(const std::string& id)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    int n = 0, ordre = 0;
    XRectangle* r = XShapeGetRectangles(d, Window(std::stoul(id, nullptr, 16)), ShapeInput, &n, &ordre);
    if (r)
        XFree(r);
    XCloseDisplay(d);
    return n;
}

std::optional<test::FenetreX> fenetre_note()
{
    for (const auto& f : test::fenetres_visibles())
        if (f.nom == "NOTE-A")
            return f;
    return std::nullopt;
}

// The entry of a note, whether or not it is marked open ("✓ "): the note opens while the
// test reads the menu.
const test::EntreeMenu* entree(const test::EntreeMenu& menu, const std::string& libelle)
{
    for (const auto& e : menu.enfants) {
        if (e.libelle == libelle || e.libelle == "✓ " + libelle)
            return &e;
        if (auto* dedans = entree(e, libelle))
            return dedans;
    }
    return nullptr;
}

// The colour at the swatch's centre, from the PNG the tray host receives.
std::optional<std::array<int, 4>> centre_png(const std::string& png)
{
    GdkPixbufLoader* l = gdk_pixbuf_loader_new_with_type("png", nullptr);
    bool ok = l && gdk_pixbuf_loader_write(l, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    ok = l && gdk_pixbuf_loader_close(l, nullptr) && ok;
    GdkPixbuf* p = ok ? gdk_pixbuf_loader_get_pixbuf(l) : nullptr;
    std::optional<std::array<int, 4>> r;
    if (p && gdk_pixbuf_get_n_channels(p) == 4 && gdk_pixbuf_get_width(p) == 16 && gdk_pixbuf_get_height(p) == 16) {
        const guchar* px = gdk_pixbuf_get_pixels(p) + 8 * gdk_pixbuf_get_rowstride(p) + 8 * 4;
        r = std::array<int, 4>{px[0], px[1], px[2], px[3]};
    }
    if (l)
        g_object_unref(l);
    return r;
}

} // namespace

// The standard error stream into a file while it lives.
class SortieErreurs {
public:
    explicit SortieErreurs(const fs::path& fichier)
    {
        std::fflush(stderr);
        avant_ = dup(2);
        int fd = open(fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~SortieErreurs()
    {
        std::fflush(stderr);
        dup2(avant_, 2);
        close(avant_);
    }

private:
    int avant_ = -1;
};

TEST(NotesBarreGtk, PastillesFantomeEtFermetureApresLaBarre)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("LANG", "fr_FR.UTF-8");
    env.definir("LANGUAGE", std::nullopt);
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "pas de bus de session";

    test::Journal journal;
    test::SiteLocal site({{"/", BARRE_PAGE_PRINCIPALE}, {"/mini/note/" + BARRE_ID_A, BARRE_PAGE_NOTE}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    test::ObservateurFaux observateur;
    ASSERT_EQ(observateur.erreur(), "");

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<pdf::FichiersPdf>();
    c.ecouteur_fenetre([](cadre::Application& a, const cadre::EvenementFenetre& e) {
        if (e.sorte == cadre::EvenementFenetre::Sorte::detruite)
            documents::fermeture_fenetre_detruite(a, e.label);
    });
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto construite = c.construire(std::move(*contexte));
    ASSERT_TRUE(construite) << construite.error();
    cadre::Application a = *construite;

    std::optional<test::EntreeMenu> menu;
    bool listees = false, fin_du_glisser = false, rendue = false, note_partie = false;
    bool rechargee = false, rendue_au_rechargement = false;
    std::optional<int> avant_glisser, pendant_glisser, pendant_second;
    bool visible_pendant = false;
    const fs::path erreurs = env.temporaire() / "erreurs.txt";
    std::optional<SortieErreurs> sortie;
    std::thread controle([&] {
        cadre::IconeBarre icone;
        icone.id = fenetre_principale::ID_ICONE_BARRE;
        icone.image = cadre::Icone{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xc0)};
        icone.infobulle = "Zizuze";
        icone.menu.elements = {cadre::ElementMenu::sous_menu("Notes", {}, "notes-a-part"),
                               cadre::ElementMenu::element("quitter", "Quitter")};
        if (!a.creer_icone_barre(std::move(icone)))
            return a.quitter(1);
        notes_a_part::notes_a_part_installer(a, {fenetre_principale::ID_ICONE_BARRE, "notes-a-part"});
        // The program's own main window: what it does when its page reloads is under test.
        if (!demarrage::creer_fenetre_principale(a, site.origine() + "/", true))
            return a.quitter(2);

        // The swatches, as the tray host reads the menu.
        if (!test::attendre([&] { return !observateur.elements().empty(); }, 60s))
            return a.quitter(3);
        const auto element = observateur.elements().front();
        listees = test::attendre([&] {
            menu = test::lire_menu_element(element);
            return menu && entree(*menu, "Courses") && entree(*menu, "Idées");
        }, 60s);

        // Ghost mode: the side note stays shown and lets the pointer through, then takes it again.
        std::optional<test::FenetreX> note;
        auto liberer = [&](const std::string& etape) {
            if (auto f = a.fenetre("main"))
                (void)f->evaluer("window.__suite('" + etape + "');");
        };
        if (!test::attendre([&] { return journal.contient("etape note"); }, 60s) ||
            !test::attendre([&] { return (note = fenetre_note()).has_value(); }, 60s))
            return a.quitter(4);
        avant_glisser = rectangles_entree(note->id);
        liberer("note");
        if (!test::attendre([&] { return journal.contient("etape fantome"); }, 60s))
            return a.quitter(5);
        // The shape reaches the X server once the main loop flushes.
        test::attendre([&] { return (pendant_glisser = rectangles_entree(note->id)) == 0; }, 10s);
        visible_pendant = fenetre_note().has_value();
        liberer("fantome");
        fin_du_glisser = test::attendre([&] { return journal.contient("fin du glisser"); }, 60s);
        rendue = test::attendre([&] { return rectangles_entree(note->id) == 1; }, 30s);

        // A page that reloads in the middle of a drag never says "fin": the reload ends the
        // ghost, well before the bound on silence (30 s).
        liberer("rendue");
        if (!test::attendre([&] { return journal.contient("second glisser"); }, 60s))
            return a.quitter(8);
        test::attendre([&] { return (pendant_second = rectangles_entree(note->id)) == 0; }, 10s);
        if (auto f = a.fenetre("main"))
            (void)f->evaluer("location.reload();");
        rechargee = test::attendre([&] { return journal.contient("page rechargée"); }, 60s);
        rendue_au_rechargement = test::attendre([&] { return rectangles_entree(note->id) == 1; }, 10s);

        // Quitting while keeping documents and side notes: main window and tray go, the note
        // stays until it closes itself, and the application then ends.
        sortie.emplace(erreurs);
        notes_a_part::sequence_de_fermeture(a, false);
        note_partie = test::attendre([&] { return journal.contient("note fermée") && !a.fenetre("note-" + BARRE_ID_A); }, 60s);
        if (!note_partie)
            a.quitter(6);
    });
    // A stuck loop must not hang the suite.
    std::atomic<bool> boucle_finie = false;
    std::thread veille([&] {
        if (!test::attendre([&] { return note_partie || boucle_finie; }, 240s))
            a.quitter(7);
    });
    int code = a.executer(demarrage::traiter_evenement_execution);
    boucle_finie = true;
    controle.join();
    veille.join();
    sortie.reset();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(listees) << journal.tout();
    struct Cas {
        const char* titre;
        std::array<int, 4> centre;
    };
    for (const Cas& c : {Cas{"Courses", {255, 0, 0, 255}}, Cas{"Idées", {0x8E, 0x87, 0xAB, 255}}}) {
        SCOPED_TRACE(c.titre);
        const auto* e = entree(*menu, c.titre);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->icone.empty()) << "no swatch";
        if (!e->icone.empty()) {
            EXPECT_EQ(centre_png(e->icone), c.centre);
        }
    }
    EXPECT_EQ(avant_glisser, 1) << "a plain window takes the pointer everywhere";
    EXPECT_EQ(pendant_glisser, 0) << "the ghost lets the pointer through";
    EXPECT_TRUE(visible_pendant) << "the side note stays in sight";
    EXPECT_TRUE(fin_du_glisser) << journal.tout();
    EXPECT_TRUE(rendue) << "the pointer is taken again";
    EXPECT_EQ(pendant_second, 0) << "the second drag lets the pointer through";
    EXPECT_TRUE(rechargee) << journal.tout();
    EXPECT_TRUE(rendue_au_rechargement) << "a reload in the middle of a drag gives the pointer back";
    EXPECT_TRUE(note_partie) << journal.tout();
    const std::string ecrit = test::lire_fichier(erreurs);
    EXPECT_EQ(ecrit.find("sous-menu non reconstruit"), std::string::npos) << ecrit;
}
