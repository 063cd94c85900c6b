// Document windows in real GTK windows under Xvfb, with pages of a local site:
// - slideshows: an office page's blank window becomes its slideshow window, destroyed with
//   it; a text page gets none;
// - closing: a text page's close function is called; an office page whose acknowledgement
//   never arrives is destroyed about 2.5 s after the close request, with its log line; when
//   quitting, a dirty PDF window is asked before a dirty text window, then the application
//   ends;
// - a window a command opens comes from the main loop with its kind's page and close handling;
// - update restart: the pages answer "zizuze:document-noter"; a page with unsaved work and
//   no draft refuses the restart ("brouillon") and nothing is written; otherwise the
//   snapshot lists the windows in label order and the stand-in update install is called;
//   a start with "--rouvrir-documents" then reopens them (stand-in openers) with
//   "&reprise=1&pos=page:13,zoom:150" at their place, and a screenshot shows the page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "appli/sortes_documents.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "coquille/systeme.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/preparation.hpp"
#include "documents/editeur.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/releve.hpp"
#include "documents/reouverture.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "image/etat.hpp"
#include "maj/etat.hpp"
#include "office/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"
#include "texte/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One page for every kind: it reports what happens to the site ("/journal"), answers the
// note request, and reports unsaved work when its query says "sale=1". A close request is
// reported before the event returns (a synchronous request): the confirmation that follows it
// may end the program before a fetch would have gone out.
std::string page(const char* couleur)
{
    return std::string("<!doctype html><html><head><title>Doc</title></head><body style='margin:0;height:100vh;"
                       "background:") +
           couleur + R"('><script>
var q=new URLSearchParams(location.search);
function dire(m){fetch('/journal',{method:'POST',body:q.get('l')+' '+m});}
function dire_tout_de_suite(m){var x=new XMLHttpRequest();x.open('POST','/journal',false);x.send(q.get('l')+' '+m);}
window.__sale=q.get('sale')==='1';
window.addEventListener('error',function(e){dire('erreur '+e.message);});
window.addEventListener('zizuze:fermeture-demandee',function(e){dire_tout_de_suite('demande '+e.detail.quitter);});
window.addEventListener('zizuze:document-noter',function(e){
  window.__ZIZUZE__.invoke('document_note',{jeton:e.detail.jeton,position:{page:12.6,zoom:150,x:1},
    modifie:window.__sale,brouillon:false}).then(function(){dire('note');});});
window.__txFermer=function(){dire('txFermer');};
window.__oeFermer=function(){dire('oeFermer');};
if(q.get('diapo')){var w=window.open('about:blank','',q.get('traits')||'');
  if(w){w.document.write("<body style='margin:0;background:#aa5500'></body>");}dire('diapo '+(w?'oui':'non'));}
if(window.__sale){window.__ZIZUZE__.invoke('travail_non_enregistre',{actif:true}).then(function(){dire('sale');},function(e){dire('refus '+e);});}
else{dire('pret');}
</script></body></html>)";
}

using Journal = test::Journal;

using test::attendre;

// The application as the program builds it, on the GTK backend, with the test site.
struct Essai {
    test::SiteLocal& site;
    std::optional<cadre::Application> appli;

    Essai(test::SiteLocal& s, std::function<std::expected<void, std::string>(cadre::Application&)> preparation = {})
        : site(s)
    {
        appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
        cadre::Constructeur c(cadre::creer_moteur_gtk());
        c.gerer<appli::PdfOuverts>()
            .gerer<hors_ligne::HorsLigne>()
            .gerer<maj::Maj>()
            .gerer<documents::DocumentsAPart>()
            .gerer<fichiers::TravailEnCours>()
            .gerer<pdf::FichiersPdf>()
            .gerer<image::FichiersImage>()
            .gerer<office::FichiersPc>()
            .gerer<texte::FichiersTexte>()
            .gerer<texte::NouveauxTexte>()
            .gerer<texte::ChoixSous>();
        c.ecouteur_fenetre([](cadre::Application& a, const cadre::EvenementFenetre& e) {
            if (e.sorte == cadre::EvenementFenetre::Sorte::detruite)
                documents::fermeture_fenetre_detruite(a, e.label);
        });
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
        if (preparation)
            c.preparation(std::move(preparation));
        cadre::TablePages pages;
        const std::string question = "<!doctype html><html><body style='background:#0b0b12'></body></html>";
        pages["/question.html"] = cadre::PageEmbarquee{"text/html", {question.begin(), question.end()}};
        auto contexte = configuration::contexte_pour_origine(std::move(pages), site.origine());
        if (!contexte)
            throw std::runtime_error(contexte.error());
        // Text pages confirm their close and report unsaved work like PDF pages here; an
        // office page's acknowledgement never gets through.
        for (const char* commande : {"travail_non_enregistre", "fermeture_confirmee"}) {
            auto& entrees = contexte->acces.entrees[commande];
            for (auto copie : std::vector(entrees)) {
                copie.fenetres = {"texte-*"};
                entrees.push_back(copie);
            }
        }
        contexte->acces.entrees.erase("office_fermeture_recue");
        auto a = c.construire(std::move(*contexte));
        if (!a)
            throw std::runtime_error(a.error());
        appli = *a;
    }

    cadre::Fenetre ouvrir(const std::string& label, const std::string& chemin)
    {
        auto f = documents::ouvrir_fenetre_editeur(*appli, label, chemin, label, false, false);
        if (!f)
            throw std::runtime_error(f.error());
        EXPECT_TRUE(f->creee);
        if (const auto* sorte = documents::sorte_de_document(label))
            documents::installer_fermeture_document(f->fenetre, *sorte);
        return f->fenetre;
    }
};

} // namespace

TEST(FenetresDocuments, FermeturesEtOrdreEnQuittant)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/texte", page("#224466")}, {"/pdf", page("#446622")}, {"/office", page("#662244")}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    Essai essai(site);
    auto& a = *essai.appli;

    std::string erreurs;
    double delai_office = 0;
    bool fenetre_office_partie = false;
    std::thread controle([&] {
        essai.ouvrir("texte-t", "/texte?l=texte-t");
        essai.ouvrir("office-o", "/office?l=office-o");
        if (!attendre([&] { return journal.contient("texte-t pret") && journal.contient("office-o pret"); }, 30s))
            return a.quitter(1);
        // The text page's own close function.
        (void)a.fenetre("texte-t")->fermer();
        attendre([&] { return journal.contient("texte-t txFermer"); }, 30s);

        testing::internal::CaptureStderr();
        auto debut = std::chrono::steady_clock::now();
        (void)a.fenetre("office-o")->fermer();
        fenetre_office_partie = attendre([&] { return !a.fenetre("office-o"); }, 30s);
        delai_office = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        erreurs = testing::internal::GetCapturedStderr();

        // Two windows with unsaved work: the PDF first, then the text.
        essai.ouvrir("texte-b", "/texte?l=texte-b&sale=1");
        essai.ouvrir("pdf-a", "/pdf?l=pdf-a&sale=1");
        if (!attendre([&] { return journal.contient("texte-b sale") && journal.contient("pdf-a sale"); }, 30s))
            return a.quitter(2);
        documents::demander_fermeture_documents(a, true);
    });
    int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_TRUE(journal.contient("texte-t txFermer"));
    EXPECT_TRUE(journal.contient("office-o oeFermer")) << "the page's close function ran";
    EXPECT_TRUE(fenetre_office_partie);
    EXPECT_GE(delai_office, 2.4);
    EXPECT_NE(erreurs.find("office : la page office-o ne répond pas à la fermeture, fenêtre détruite"),
              std::string::npos)
        << erreurs;
    EXPECT_EQ(code, 0) << "the last confirmation ends the application";
    if (testing::Test::HasFailure())
        for (const auto& l : journal.copie())
            std::printf("journal : %s\n", l.c_str());
    std::vector<std::string> demandes;
    for (const auto& l : journal.copie())
        if (l.ends_with("demande true"))
            demandes.push_back(l);
    EXPECT_EQ(demandes, (std::vector<std::string>{"pdf-a demande true", "texte-b demande true"}));
}

TEST(FenetresDocuments, RedemarrageMajPuisReouverture)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/image", page("#3366cc")},
                          {"/pdf", page("#446622")}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    auto chemin = *documents::chemin_donnees_documents(documents::NOM_DOCUMENTS_OUVERTS);

    std::vector<int> modes;
    std::expected<void, std::string> refus, succes;
    json ecrit;
    {
        Essai essai(site);
        auto& a = *essai.appli;
        a.etat<maj::Maj>()->donnees.verrouiller()->phase = maj::PhaseMaj::prete;
        a.etat<image::FichiersImage>()->fenetres.verrouiller()->emplace("i", "/docs/photo.png");
        a.etat<pdf::FichiersPdf>()->fenetres.verrouiller()->emplace("p", "/docs/doc.pdf");
        documents::ServicesMaj maj{[] { return std::optional<std::string>(); },
                                   [&](int mode) -> std::expected<void, std::string> {
                                       modes.push_back(mode);
                                       return {};
                                   }};
        // The user says yes in the question window.
        auto oui = [&] {
            attendre([&] { return a.fenetre("question").has_value(); }, 30s, "la fenêtre de question");
            // Answered until it goes, within a bound: a window that stays fails the test below.
            const auto limite = std::chrono::steady_clock::now() + 30s;
            while (auto q = a.fenetre("question")) {
                if (std::chrono::steady_clock::now() >= limite) {
                    std::fprintf(stderr, "la fenêtre de question reste ouverte après 30 s de réponses\n");
                    break;
                }
                (void)q->evaluer("window.__ZIZUZE__&&window.__ZIZUZE__.invoke('question_repondre',"
                                 "{choix:'redemarrer'}).catch(function(){});");
                std::this_thread::sleep_for(300ms);
            }
        };
        std::thread controle([&] {
            auto image = essai.ouvrir("image-i", "/image?l=image-i");
            essai.ouvrir("pdf-p", "/pdf?l=pdf-p");
            if (!attendre([&] { return journal.contient("image-i pret") && journal.contient("pdf-p pret"); }, 30s))
                return a.quitter(1);
            (void)image.appliquer(cadre::op::Redimensionner{cadre::Taille{640, 420}});
            (void)image.appliquer(cadre::op::Deplacer{cadre::Position{40, 40}});
            std::this_thread::sleep_for(500ms);

            // The PDF page now holds unsaved work without a draft.
            (void)a.fenetre("pdf-p")->evaluer("window.__sale=true;");
            std::thread q1(oui);
            refus = documents::redemarrer_maj_documents(a, maj);
            q1.join();
            bool sans_fichier = !fs::exists(chemin);
            EXPECT_TRUE(sans_fichier);

            (void)a.fenetre("pdf-p")->evaluer("window.__sale=false;");
            std::thread q2(oui);
            succes = documents::redemarrer_maj_documents(a, maj);
            q2.join();
            a.quitter(0);
        });
        a.executer(demarrage::traiter_evenement_execution);
        controle.join();
    }
    EXPECT_EQ(refus, std::unexpected(std::string("brouillon")));
    ASSERT_TRUE(succes) << succes.error();
    EXPECT_EQ(modes, std::vector<int>{3});
    ASSERT_TRUE(fs::exists(chemin));
    ecrit = json::parse(test::lire_fichier(chemin));
    ASSERT_EQ(ecrit["documents"].size(), 2u) << ecrit.dump();
    EXPECT_EQ(ecrit["documents"][0]["genre"], "image");
    EXPECT_EQ(ecrit["documents"][0]["chemin"], "/docs/photo.png");
    EXPECT_EQ(ecrit["documents"][0]["position"], (json{{"page", 13}, {"zoom", 150}}));
    EXPECT_EQ(ecrit["documents"][1]["genre"], "pdf");
    json place = ecrit["documents"][0]["place"];
    ASSERT_TRUE(place.is_object()) << ecrit.dump();
    EXPECT_EQ(place["l"], 640);
    EXPECT_EQ(place["h"], 420);

    // An hour later, the restart after the update.
    ecrit["ecrit"] = coquille::maintenant_ms() - 3600000;
    test::ecrire_fichier(chemin, ecrit.dump());
    std::vector<std::string> adresses;
    std::mutex m;
    for (auto [sorte, chemin_page] : {std::pair{"image", "/image"}, std::pair{"pdf", "/pdf"}}) {
        std::string prefixe(documents::description(sorte).prefixe());
        std::string p = chemin_page;
        documents::installer_rouvreur(sorte, [&, prefixe, p](const cadre::Application& a, const json& fiche,
                                                            const std::string& suffixe)
                                                 -> std::expected<std::string, std::string> {
            std::string label = prefixe + coquille::jeton_hasard().substr(0, 24);
            std::string adresse = p + "?l=" + label + suffixe;
            {
                std::lock_guard g(m);
                adresses.push_back(fiche["chemin"].get<std::string>() + " " + adresse);
            }
            auto f = documents::ouvrir_fenetre_editeur(a, label, adresse, "doc", false, false);
            if (!f)
                return std::unexpected(f.error());
            return label;
        });
    }
    Essai essai(site, [](cadre::Application& a) {
        return demarrage::preparer_application_avec(a, {"brenza-desktop", "--rouvrir-documents"}, "/");
    });
    auto& a = *essai.appli;
    std::optional<cadre::EtatFenetre> etat_image;
    std::string pixel;
    std::thread controle([&] {
        std::string label;
        attendre([&] {
            for (const auto& l : a.fenetres())
                if (l.starts_with("image-"))
                    label = l;
            return !label.empty() && journal.contient(label + " pret");
        }, 30s);
        std::this_thread::sleep_for(500ms);
        if (auto f = a.fenetre(label))
            if (auto e = f->etat())
                etat_image = *e;
        if (test::outil_present("import") && test::outil_present("convert")) {
            test::DossierTemporaire d("zizuze-capture");
            auto image = (d / "ecran.png").string();
            for (int essai_capture = 0; essai_capture < 20 && pixel != "srgb(51,102,204)"; ++essai_capture) {
                std::this_thread::sleep_for(300ms);
                if (test::executer({"import", "-window", "root", image}).code != 0)
                    break;
                pixel = test::executer({"convert", image, "-format", "%[pixel:p{100,100}]", "info:"}).sortie;
            }
        }
        a.quitter(0);
    });
    a.executer(demarrage::traiter_evenement_execution);
    controle.join();
    documents::installer_rouvreur("image", {});
    documents::installer_rouvreur("pdf", {});

    EXPECT_FALSE(fs::exists(chemin)) << "read once";
    ASSERT_EQ(adresses.size(), 2u);
    EXPECT_TRUE(adresses[0].starts_with("/docs/photo.png /image?l=image-")) << adresses[0];
    EXPECT_TRUE(adresses[0].ends_with("&reprise=1&pos=page:13,zoom:150")) << adresses[0];
    EXPECT_TRUE(adresses[1].starts_with("/docs/doc.pdf /pdf?l=pdf-")) << adresses[1];
    ASSERT_TRUE(etat_image);
    EXPECT_TRUE(etat_image->url.ends_with("&reprise=1&pos=page:13,zoom:150")) << etat_image->url;
    EXPECT_EQ(etat_image->taille, (cadre::Taille{640, 420}));
    EXPECT_EQ(etat_image->position, (cadre::Position{place["x"].get<double>(), place["y"].get<double>()}));
    if (!pixel.empty()) {
        EXPECT_EQ(pixel, "srgb(51,102,204)") << "the reopened window shows its page";
    }
}

TEST(FenetresDocuments, DiaporamasDesFenetresOffice)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/texte", page("#224466")}, {"/office", page("#662244")}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    Essai essai(site);
    auto& a = *essai.appli;
    std::vector<std::string> apres_ouverture, apres_destruction;
    std::optional<cadre::EtatFenetre> diaporama;
    std::thread controle([&] {
        // A single display: the slideshow keeps the size and place its page asks for.
        essai.ouvrir("office-d", "/office?l=office-d&diapo=1&traits=width%3D640%2Cheight%3D480%2Cleft%3D50%2Ctop%3D60");
        essai.ouvrir("texte-d", "/texte?l=texte-d&diapo=1");
        attendre([&] { return journal.contient("office-d diapo oui") && journal.contient("texte-d diapo non"); }, 30s);
        std::this_thread::sleep_for(300ms);
        apres_ouverture = a.fenetres();
        // Shown once its page's features are known.
        attendre([&] {
            for (const auto& l : apres_ouverture)
                if (l.starts_with("diaporama-"))
                    if (auto f = a.fenetre(l))
                        if (auto e = f->etat(); e && e->visible) {
                            diaporama = *e;
                            return true;
                        }
            return false;
        }, 10s);
        documents::detruire_diaporamas(a, "office-d");
        apres_destruction = a.fenetres();
        a.quitter(0);
    });
    a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_TRUE(journal.contient("office-d diapo oui"));
    EXPECT_TRUE(journal.contient("texte-d diapo non"));
    std::vector<std::string> diaporamas;
    for (const auto& l : apres_ouverture)
        if (l.starts_with("diaporama-"))
            diaporamas.push_back(l);
    ASSERT_EQ(diaporamas, std::vector<std::string>{"diaporama-office-d-0"});
    ASSERT_TRUE(diaporama);
    EXPECT_EQ(diaporama->titre, "Diaporama — ZIZUZE");
    EXPECT_FALSE(diaporama->plein_ecran) << "a single display: an ordinary window";
    EXPECT_EQ(diaporama->taille, (cadre::Taille{640, 480}));
    EXPECT_EQ(diaporama->position, (cadre::Position{50, 60}));
    EXPECT_EQ(std::count(apres_destruction.begin(), apres_destruction.end(), "diaporama-office-d-0"), 0);
    EXPECT_EQ(std::count(apres_destruction.begin(), apres_destruction.end(), "office-d"), 1);
}

TEST(FenetresDocuments, OuvertureDepuisLaBoucle)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/office", page("#662244")}},
                         [&](const std::string&, const std::string& corps) { journal.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    Essai essai(site);
    auto& a = *essai.appli;
    bool pret = false, fermee = false;
    std::string titre;
    std::thread controle([&] {
        documents::ouvrir_fenetre_plus_tard(a, documents::description("office"), "o1", "Devis", "l=office-o1");
        pret = attendre([&] { return journal.contient("office-o1 pret"); }, 30s);
        if (auto f = a.fenetre("office-o1"))
            if (auto e = f->etat())
                titre = e->titre;
        if (auto f = a.fenetre("office-o1"))
            (void)f->fermer();
        fermee = attendre([&] { return journal.contient("office-o1 oeFermer"); }, 30s);
        a.quitter(0);
    });
    a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_TRUE(pret);
    EXPECT_EQ(titre, "Devis — ZIZUZE");
    EXPECT_TRUE(fermee) << "the kind's close handling is on the window";
}
