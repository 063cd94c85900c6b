// Printing under Xvfb, in an application of the test with the GTK backend, the program's
// command table and the menu's Print item: Ctrl+P in a text window reaches its page as
// "zizuze:imprimer", and the main page when no window has the focus; the page's PDF goes to
// GTK's print operation (written to a file here: pdfinfo counts its pages); the command
// refuses a 7-byte body and a PDF nobody can read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cairo-pdf.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "../cadre_gtk/site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/menu.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/preparation.hpp"
#include "documents/etat.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "impression/menu.hpp"
#include "impression/operation.hpp"
#include "maj/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string TEXTE = "texte-0123456789abcdef01234567";

using Journal = test::Journal;

// Each page says it is ready, and on "zizuze:imprimer" answers as an editor page would: it
// sends what it holds to imprimer_pdf (here 7 bytes that begin like a PDF).
const char* PAGE = R"(<!doctype html><html><head><title>page</title></head><body><script>
function dire(t){fetch('/journal',{method:'POST',body:t});}
var nom=location.pathname.substring(1);
window.addEventListener('zizuze:imprimer',function(){
  dire('imprimer '+nom);
  var i=window.__ZIZUZE__;if(!i)return;
  i.invoke('imprimer_pdf',new TextEncoder().encode('%PDF-1.'),{headers:{'x-brenza-nom':'Essai'}})
   .then(function(){dire('imprime '+nom);},function(e){dire('refus '+nom+' '+e);});
});
window.__essai=function(corps){
  window.__ZIZUZE__.invoke('imprimer_pdf',new TextEncoder().encode(corps))
   .then(function(r){dire('reponse '+JSON.stringify(r));},function(e){dire('erreur '+e);});
};
(function pret(){if(!window.__ZIZUZE__){setTimeout(pret,50);return;}dire('pret '+nom);})();
</script></body></html>)";

using test::attendre;

GtkWindow* fenetre_gtk(const std::string& label)
{
    GtkWindow* r = nullptr;
    GList* toutes = gtk_window_list_toplevels();
    for (GList* l = toutes; l; l = l->next) {
        auto* t = GTK_IS_WINDOW(l->data) ? static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), "zizuze-label"))
                                         : nullptr;
        if (t && label == t)
            r = GTK_WINDOW(l->data);
    }
    g_list_free(toutes);
    return r;
}

// Three pages, the second one landscape.
std::vector<std::uint8_t> pdf_de_trois_pages()
{
    std::vector<std::uint8_t> o;
    auto ecrire = [](void* c, const unsigned char* d, unsigned n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(c);
        v->insert(v->end(), d, d + n);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(ecrire, &o, 595, 842);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 3; ++i) {
        cairo_pdf_surface_set_size(s, i == 1 ? 842 : 595, i == 1 ? 595 : 842);
        cairo_move_to(cr, 50, 50);
        cairo_show_text(cr, ("page " + std::to_string(i + 1)).c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    return o;
}

std::string pages_pdfinfo(const fs::path& pdf)
{
    std::string sortie;
    FILE* p = ::popen(("pdfinfo '" + pdf.string() + "' 2>&1").c_str(), "r");
    if (!p)
        return {};
    std::array<char, 256> t{};
    while (std::fgets(t.data(), t.size(), p))
        sortie += t.data();
    ::pclose(p);
    auto i = sortie.find("Pages:");
    if (i == std::string::npos)
        return sortie;
    auto debut = sortie.find_first_not_of(' ', i + 6);
    return sortie.substr(debut, sortie.find('\n', debut) - debut);
}

} // namespace

TEST(ImpressionGtk, MenuFichierEtPages)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/main", PAGE}, {"/texte", PAGE}},
                         [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<pdf::FichiersPdf>();
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto construite = c.construire(std::move(*contexte));
    ASSERT_TRUE(construite) << construite.error();
    auto a = *construite;

    const fs::path sortie = env.home() / "imprime.pdf";
    const auto pdf = pdf_de_trois_pages();
    bool prets = false, texte_recoit = false, refus_7 = false, principale_recoit = false;
    bool focus = false, sans_focus = false;
    std::string pages, illisible, dialogue;
    std::thread controle([&] {
        auto fin = [&](int code) { a.quitter(code); };
        auto menu = cadre::menu_application_par_defaut(a.contexte().nom_produit);
        demarrage::poser_impression(menu, "fr");
        if (!a.poser_menu(std::move(menu)))
            return fin(1);
        a.sur_menu(impression::menu_imprimer);
        for (const std::string& label : {std::string("main"), TEXTE}) {
            cadre::OptionsFenetre o;
            o.label = label;
            o.url = site.origine() + (label == "main" ? "/main" : "/texte");
            o.titre = label;
            o.taille = cadre::Taille{400, 300};
            if (!a.creer_fenetre(std::move(o)))
                return fin(1);
        }
        prets = attendre([&] { return journal.contient("pret main") && journal.contient("pret texte"); }, 60s);

        // Ctrl+P in the focused text window: its page only is asked.
        (void)a.fenetre(TEXTE)->focus();
        focus = attendre([&] {
            auto f = a.fenetre(TEXTE)->a_le_focus();
            return f && *f;
        }, 30s);
        // The keyboard's own path: X key events to the focused window.
        (void)a.executer_principal([] {
            Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
            const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
            const KeyCode p = XKeysymToKeycode(x, XK_p);
            XTestFakeKeyEvent(x, ctrl, True, 0);
            XTestFakeKeyEvent(x, p, True, 0);
            XTestFakeKeyEvent(x, p, False, 0);
            XTestFakeKeyEvent(x, ctrl, False, 0);
            XFlush(x);
        });
        texte_recoit = attendre([&] { return journal.contient("imprimer texte"); }, 30s);
        refus_7 = attendre([&] { return journal.contient("refus texte contenu attendu : un PDF"); }, 30s);

        // No window has the focus: the main page is asked.
        (void)a.executer_principal([] {
            Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
            XSetInputFocus(x, None, RevertToNone, CurrentTime);
            XSync(x, False);
        });
        sans_focus = attendre([&] {
            auto f = a.fenetre(TEXTE)->a_le_focus();
            return f && !*f;
        }, 30s);
        // The item's shortcut chosen while the application is in the background.
        (void)a.executer_principal([] {
            if (auto* w = fenetre_gtk(TEXTE))
                gtk_accel_groups_activate(G_OBJECT(w), GDK_KEY_p, GDK_CONTROL_MASK);
        });
        principale_recoit = attendre([&] { return journal.contient("imprimer main"); }, 30s);

        // The page's PDF through GTK's print operation, to a file.
        (void)a.executer_principal([&] {
            auto r = impression::imprimer_pdf_fenetre({TEXTE, pdf, "Essai", sortie});
            if (!r)
                illisible = "échec : " + r.error();
        });
        pages = attendre([&] { return fs::exists(sortie); }, 20s) ? pages_pdfinfo(sortie) : "pas de fichier";

        // A body no reader takes; then a real one: the dialog opens over the window and the
        // command answers null at once.
        (void)a.fenetre(TEXTE)->evaluer("window.__essai('%PDF-1.4 pas vraiment un PDF')");
        attendre([&] { return journal.compter_debut("erreur ") > 0; }, 30s);
        (void)a.fenetre(TEXTE)->evaluer("window.__essai(atob('" + [&] {
            static constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string r;
            for (std::size_t i = 0; i < pdf.size(); i += 3) {
                std::uint32_t v = pdf[i] << 16;
                if (i + 1 < pdf.size())
                    v |= pdf[i + 1] << 8;
                if (i + 2 < pdf.size())
                    v |= pdf[i + 2];
                r += B64[(v >> 18) & 63];
                r += B64[(v >> 12) & 63];
                r += i + 1 < pdf.size() ? B64[(v >> 6) & 63] : '=';
                r += i + 2 < pdf.size() ? B64[v & 63] : '=';
            }
            return r;
        }() + "'))");
        attendre([&] { return journal.contient("reponse null"); }, 30s);
        (void)a.executer_principal([&] {
            GList* toutes = gtk_window_list_toplevels();
            for (GList* l = toutes; l; l = l->next)
                if (GTK_IS_DIALOG(l->data) && std::string(G_OBJECT_TYPE_NAME(l->data)) == "GtkPrintUnixDialog") {
                    dialogue = gtk_window_get_transient_for(GTK_WINDOW(l->data)) == fenetre_gtk(TEXTE) ? "sur la fenêtre"
                                                                                                       : "ailleurs";
                    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
                }
            g_list_free(toutes);
        });
        std::this_thread::sleep_for(300ms);
        fin(0);
    });
    testing::internal::CaptureStderr();
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();
    const std::string erreurs = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(prets) << journal.tout();
    EXPECT_TRUE(focus);
    EXPECT_TRUE(texte_recoit) << journal.tout();
    EXPECT_TRUE(refus_7) << journal.tout();
    EXPECT_TRUE(sans_focus);
    EXPECT_TRUE(principale_recoit) << journal.tout();
    // Each request went to one page only.
    EXPECT_EQ(journal.compter_debut("imprimer texte"), 1u) << journal.tout();
    EXPECT_EQ(journal.compter_debut("imprimer main"), 1u) << journal.tout();
    EXPECT_EQ(illisible, "");
    EXPECT_EQ(pages, "3");
    EXPECT_TRUE(journal.contient("erreur PDF illisible : aucune page ne peut en être lue")) << journal.tout();
    EXPECT_NE(erreurs.find("impression : PDF illisible : aucune page ne peut en être lue\n"), std::string::npos) << erreurs;
    EXPECT_TRUE(journal.contient("reponse null")) << journal.tout();
    EXPECT_EQ(dialogue, "sur la fenêtre");
}
