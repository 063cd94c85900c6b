// Side notes and the closing sequence in real GTK windows under Xvfb, on pages of a local
// site: a note's window is 300 × 330 at its cascade slot; the user's close asks the page,
// whose own close then removes the note from the file; the end of a session destroys the
// side windows and counts them; the closing sequence keeps or closes each window as the
// quit choice says and ends the application only once the document page has answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "../cadre_gtk/site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "appli/sortes_documents.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/execution.hpp"
#include "documents/editeur.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "maj/etat.hpp"
#include "mini/etat.hpp"
#include "mini/fenetres.hpp"
#include "notes_a_part/commandes.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/fenetres.hpp"
#include "notes_a_part/fichier.hpp"
#include "notes_a_part/menu.hpp"
#include "notes_a_part/sequence_fermeture.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

const std::string FENETRES_ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string FENETRES_ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

using Journal = test::Journal;

using test::attendre;

// A note page: it says when it is ready and, asked to close, closes itself after saving.
const char* FENETRES_PAGE_NOTE = R"(<!doctype html><html><head><title>ZIZUZE — Ma note</title></head>
<body style='margin:0;height:100vh;background:#ffd54f'><script>
function dire(m){fetch('/journal',{method:'POST',body:location.pathname.slice(11,19)+' '+m});}
window.__zizuzeFermerNote=function(){dire('fermeture');
  setTimeout(function(){window.__ZIZUZE__.invoke('note_a_part_fermer',{});},300);};
dire('pret');
</script></body></html>)";

// A PDF page with unsaved work that answers a close request 1.5 s later.
const char* PAGE_PDF = R"(<!doctype html><html><body style='margin:0;height:100vh;background:#446622'><script>
function dire(m){fetch('/journal',{method:'POST',body:'pdf '+m});}
window.addEventListener('zizuze:fermeture-demandee',function(e){e.preventDefault();dire('demande');
  setTimeout(function(){dire('confirme');window.__ZIZUZE__.invoke('fermeture_confirmee',{quitter:false});},1500);});
window.__ZIZUZE__.invoke('travail_non_enregistre',{actif:true}).then(function(){dire('sale');});
</script></body></html>)";

const char* PAGE_VIDE = "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>";

const char* FENETRES_PAGE_PRINCIPALE = R"(<!doctype html><html><head><title>ZIZUZE</title></head><body><script>
function dire(m){fetch('/journal',{method:'POST',body:m});}
window.addEventListener('zizuze:notes-a-part',function(e){dire('annonce '+e.detail.length);});
dire('main pret');
</script></body></html>)";

struct Essai {
    std::optional<cadre::Application> appli;

    explicit Essai(test::SiteLocal& site)
    {
        appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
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
        if (!contexte)
            throw std::runtime_error(contexte.error());
        auto a = c.construire(std::move(*contexte));
        if (!a)
            throw std::runtime_error(a.error());
        appli = *a;
    }

    void simple(const std::string& label, const std::string& url, bool visible = true)
    {
        cadre::OptionsFenetre o;
        o.label = label;
        o.url = url;
        o.titre = label;
        o.taille = cadre::Taille{200, 120};
        o.position = cadre::Position{10, 10};
        o.visible = visible;
        if (!appli->creer_fenetre(std::move(o)))
            throw std::runtime_error("fenêtre " + label);
    }
};

} // namespace

TEST(FenetresNotes, CascadeFermetureEnDeuxTempsEtFinDeSession)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("LANG", "fr_FR.UTF-8");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", std::nullopt);
    Journal journal;
    test::SiteLocal site({{"/", FENETRES_PAGE_PRINCIPALE}, {"/mini/note/" + FENETRES_ID_A, FENETRES_PAGE_NOTE},
                          {"/mini/note/" + FENETRES_ID_B, FENETRES_PAGE_NOTE}, {"/mini/agenda", PAGE_VIDE}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    Essai essai(site);
    auto& a = *essai.appli;
    auto chemin = *notes_a_part::chemin_notes_a_part();

    std::optional<test::FenetreX> premiere, seconde;
    std::vector<notes_a_part::NoteOuverte> apres_fermeture;
    bool page_demandee = false, fenetre_partie = false;
    std::uint32_t fermees = 0;
    std::vector<std::string> restantes;
    std::thread controle([&] {
        notes_a_part::notes_a_part_installer(a, {"brenza", "notes-a-part"});
        mini::mini_installer(a, {}, "mini-premier-plan");
        essai.simple("main", site.origine() + "/");
        if (!attendre([&] { return journal.contient("main pret"); }, 30s))
            return a.quitter(1);
        // The main page opens the first note through the command; the second opens as at start.
        (void)a.fenetre("main")->evaluer("window.__ZIZUZE__.invoke('note_a_part_ouvrir',{id:'" + FENETRES_ID_A +
                                         "',ici:false,ranger:false}).then(function(){dire('ouverte');},"
                                         "function(e){dire('refus '+e);});");
        // The first note takes its slot once it is in the open list, after its window exists.
        auto ouverte_a = [&] {
            auto etat = a.etat<notes_a_part::EtatNotesAPart>();
            auto g = etat->ouvertes.verrouiller();
            return std::ranges::any_of(*g, [](const notes_a_part::NoteOuverte& n) { return n.id == FENETRES_ID_A; });
        };
        if (!attendre(ouverte_a, 30s) || !notes_a_part::ouvrir_fenetre_note(a, FENETRES_ID_B, std::nullopt, false))
            return a.quitter(1);
        if (!attendre([&] { return journal.contient(FENETRES_ID_A.substr(0, 8) + " pret") && journal.contient("7c9e6679 pret"); },
                      30s))
            return a.quitter(2);
        // Both windows mapped and moved to their slots (a loaded machine takes its time).
        attendre([&] {
            int placees = 0;
            for (auto& f : test::fenetres_visibles())
                placees += f.nom == "Ma note" && (f.y == 24 || f.y == 24 + 344);
            return placees == 2;
        }, 30s);
        for (auto& f : test::fenetres_visibles()) {
            if (f.nom != "Ma note")
                continue;
            if (f.y < 200)
                premiere = f;
            else
                seconde = f;
        }
        // The user's close: the page is asked, saves, and closes through the command.
        (void)a.fenetre("note-" + FENETRES_ID_A)->fermer();
        page_demandee = attendre([&] { return journal.contient("0f8fad5b fermeture"); }, 30s);
        fenetre_partie = attendre([&] { return !a.fenetre("note-" + FENETRES_ID_A); }, 30s);
        apres_fermeture = notes_a_part::lire_notes_a_part(test::lire_fichier(chemin));

        // End of the session on the site.
        if (!mini::ouvrir_fenetre_mini(a, "agenda"))
            return a.quitter(3);
        essai.simple("jeu-1", site.origine() + "/");
        essai.simple("question", site.origine() + "/");
        (void)a.fenetre("main")->evaluer("window.__ZIZUZE__.invoke('fenetres_a_part_fermer',{}).then("
                                         "function(n){dire('compte '+n);},function(e){dire('refus '+e);});");
        attendre([&] { return a.fenetres().size() == 2; }, 10s);
        // The page's answer comes back through its own request, after the windows are gone.
        attendre([&] {
            for (std::uint32_t n = 0; n < 10; ++n)
                if (journal.contient("compte " + std::to_string(n)))
                    return true;
            return false;
        }, 10s);
        for (std::uint32_t n = 0; n < 10; ++n)
            if (journal.contient("compte " + std::to_string(n)))
                fermees = n;
        restantes = a.fenetres();
        a.quitter(0);
    });
    int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    // Xvfb's screen is 1920 × 1080 with no panel: the slots are 24 from the right and top.
    ASSERT_TRUE(premiere) << "first note window";
    EXPECT_EQ(premiere->largeur, 300);
    EXPECT_EQ(premiere->hauteur, 330);
    EXPECT_EQ(premiere->x, 1920 - 300 - 24);
    EXPECT_EQ(premiere->y, 24);
    ASSERT_TRUE(seconde) << "second note window";
    EXPECT_EQ(seconde->x, 1920 - 300 - 24);
    EXPECT_EQ(seconde->y, 24 + 344);
    EXPECT_TRUE(page_demandee);
    EXPECT_TRUE(fenetre_partie);
    EXPECT_EQ(apres_fermeture, (std::vector<notes_a_part::NoteOuverte>{{FENETRES_ID_B, true}}));
    EXPECT_TRUE(journal.contient("ouverte"));
    EXPECT_TRUE(journal.contient("annonce 2")) << "the main page learns the open notes";
    EXPECT_EQ(fermees, 3u) << "note, mini window and game window";
    EXPECT_TRUE(journal.contient("annonce 0"));
    std::sort(restantes.begin(), restantes.end());
    EXPECT_EQ(restantes, (std::vector<std::string>{"main", "question"}));
    EXPECT_EQ(test::lire_fichier(chemin), R"({"ouvertes":[]})");
    EXPECT_EQ(test::lire_fichier(*mini::chemin_mini_fenetres()), R"({"liste":null,"ouvertes":[],"premierPlan":true})");
}

// quitter false: the document and the visible note stay, the application goes on.
// quitter true: the visible note goes too, the PDF page is asked, and the application ends
// once it has answered.
TEST(FenetresNotes, SequenceDeFermeture)
{
    for (bool quitter : {false, true}) {
        test::EnvironnementIsole env;
        env.definir("NO_AT_BRIDGE", "1");
        Journal journal;
        test::SiteLocal site({{"/", PAGE_VIDE}, {"/pdf", PAGE_PDF}, {"/mini/note/" + FENETRES_ID_A, FENETRES_PAGE_NOTE},
                              {"/mini/note/" + FENETRES_ID_B, FENETRES_PAGE_NOTE}},
                             [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
        env.definir("BRENZA_URL", site.origine());
        Essai essai(site);
        auto& a = *essai.appli;

        std::vector<std::string> apres;
        double duree = 0;
        std::thread controle([&] {
            notes_a_part::notes_a_part_installer(a, {"brenza", "notes-a-part"});
            essai.simple("main", site.origine() + "/");
            auto pdf = documents::ouvrir_fenetre_editeur(a, "pdf-a", "/pdf", "pdf-a", false, false);
            if (!pdf)
                return a.quitter(1);
            documents::installer_fermeture_document(pdf->fenetre, documents::description("pdf"));
            (void)notes_a_part::ouvrir_fenetre_note(a, FENETRES_ID_A, std::nullopt, false);
            (void)notes_a_part::ouvrir_fenetre_note(a, FENETRES_ID_B, std::nullopt, false);
            (void)a.fenetre("note-" + FENETRES_ID_B)->cacher();
            for (const char* l : {"mini-agenda", "jeu-1", "question", "musique-mini", "diaporama-1"})
                essai.simple(l, site.origine() + "/");
            if (!attendre([&] { return journal.contient("pdf sale"); }, 30s))
                return a.quitter(2);
            auto debut = std::chrono::steady_clock::now();
            notes_a_part::sequence_de_fermeture(a, quitter);
            if (!quitter) {
                // The windows the sequence closes go at the pace of their pages: a busy machine
                // may take seconds.
                attendre(
                    [&] {
                        auto f = a.fenetres();
                        std::sort(f.begin(), f.end());
                        return f == std::vector<std::string>{"diaporama-1", "musique-mini",
                                                             "note-" + FENETRES_ID_A, "pdf-a", "question"};
                    },
                    60s);
                apres = a.fenetres();
                a.quitter(0);
                return;
            }
            attendre([&] { return !a.fenetre("question"); }, 30s);
            duree = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        });
        int code = a.executer([&](cadre::Application& ap, cadre::EvenementExecution& e) {
            if (e.sorte == cadre::EvenementExecution::Sorte::sortie && quitter)
                apres = ap.fenetres();
            demarrage::traiter_evenement_execution(ap, e);
        });
        controle.join();

        EXPECT_EQ(code, 0) << quitter;
        auto notes = notes_a_part::lire_notes_a_part(test::lire_fichier(*notes_a_part::chemin_notes_a_part()));
        EXPECT_EQ(notes.size(), 2u) << "windows destroyed by the sequence stay listed";
        if (!quitter) {
            std::sort(apres.begin(), apres.end());
            EXPECT_EQ(apres, (std::vector<std::string>{"diaporama-1", "musique-mini", "note-" + FENETRES_ID_A, "pdf-a",
                                                       "question"}));
            EXPECT_FALSE(journal.contient("pdf demande"));
        } else {
            EXPECT_TRUE(journal.contient("pdf demande"));
            EXPECT_TRUE(journal.contient("pdf confirme"));
            EXPECT_GE(duree, 1.4) << "the application waited for the document's answer";
        }
    }
}
