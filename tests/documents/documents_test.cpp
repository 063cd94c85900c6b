// The documents module on the headless backend: kinds and reported state, positions and
// the reopening suffix, the quit choice and close order, the question's answer, the
// snapshot's acceptance, titles and places.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "documents/editeur.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/instantane.hpp"
#include "documents/position.hpp"
#include "documents/question.hpp"
#include "documents/releve.hpp"
#include "documents/reouverture.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/etat.hpp"
#include "maj/etat.hpp"
#include "support/lancement.hpp"
#include "texte/etat.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The document kinds as the program describes them at start.
[[maybe_unused]] const bool sortes_branchees = (appli::brancher_sortes_documents(), true);

test::ReglagesEssai avec_etats()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<fichiers::TravailEnCours>().gerer<texte::FichiersTexte>().gerer<texte::NouveauxTexte>().gerer<
            texte::ChoixSous>();
    };
    return r;
}

bool attendre_court(const std::function<bool()>& c)
{
    // However long a busy machine takes; the conditions waited for are all bound to come.
    for (const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < limite;) {
        if (c())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return c();
}

std::vector<std::string> scripts(test::AppliEssai& e, const std::string& label)
{
    auto f = e.moteur().fenetre(label);
    return f ? f->scripts : std::vector<std::string>{};
}

bool demande(test::AppliEssai& e, const std::string& label, bool quitter)
{
    for (const auto& s : scripts(e, label))
        if (s == documents::script_demande_fermeture(quitter))
            return true;
    return false;
}

} // namespace

TEST(Sortes, DuLibelle)
{
    const std::string note = "note-0f8c2a9e-1b2c-4d5e-8f90-a1b2c3d4e5f6";
    struct {
        std::string label;
        std::string_view sorte;
    } cas[] = {
        {"pdf-", "pdf"},         {"office-x", "office"}, {"texte-1", "texte"},   {"image-1", "image"},
        {"video-1", "video"},    {"archives-2", "archive"}, {"musique", "musique"}, {note, "note"},
        {"musiques", ""},        {"note-12", ""},        {"musique-mini", ""},   {"main", ""},
        {"question", ""},        {"", ""},               {"archive-1", ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(documents::nom_de_sorte(documents::sorte_de_document(c.label)), c.sorte) << c.label;
    EXPECT_EQ(documents::nom_de_sorte(documents::sorte_du_genre("archive")), "archive");
    EXPECT_EQ(documents::sorte_du_genre("note"), nullptr);
}

// The described kinds through the shared functions: a window opened for a command comes from
// the main loop with its kind's page; a window's file is asked of its own kind only; each
// kind's close command closes its windows; a window that cannot open runs the failure step.
TEST(SortesDecrites, OuvertureDiffereeEtFermeture)
{
    test::AppliEssai essai(avec_etats());
    essai.fenetre("main");
    auto& a = essai.appli();
    struct Cas {
        const char* sorte;
        const char* page;
        const char* fermer;
    };
    const Cas cas[] = {
        {"pdf", "/pdf?d=1", "pdf_fermer"},
        {"office", "/office?d=1", "office_fermer"},
        {"texte", "/texte?d=1", "texte_fermer"},
        {"image", "/image?d=1", "image_fermer"},
        {"video", "/video?d=1", "video_fermer"},
    };
    for (const auto& c : cas) {
        const std::string label = std::string(documents::description(c.sorte).prefixe()) + "a1";
        documents::ouvrir_fenetre_plus_tard(a, documents::description(c.sorte), "a1", "Doc", "d=1");
        ASSERT_TRUE(attendre_court([&] { return essai.moteur().fenetre(label).has_value(); })) << label;
        EXPECT_TRUE(essai.moteur().fenetre(label)->description.url_complete.ends_with(c.page)) << label;
        EXPECT_EQ(essai.moteur().fenetre(label)->etat.titre, "Doc — ZIZUZE");
        for (const auto& autre : cas)
            if (std::string_view(autre.sorte) != c.sorte) {
                EXPECT_EQ(documents::fichier_de_fenetre(a, documents::description(autre.sorte), label).error(),
                          documents::description(autre.sorte).refus)
                    << label;
            }
        EXPECT_EQ(documents::fichier_de_fenetre(a, documents::description(c.sorte), label).error(),
                  documents::description(c.sorte).sans_fichier);
        EXPECT_EQ(essai.appeler(label, c.fermer, json::object()).sorte, cadre::ReponseIpc::Sorte::valeur) << label;
        EXPECT_TRUE(attendre_court([&] { return !essai.moteur().fenetre(label).has_value(); })) << label;
    }
    std::atomic<bool> echec{false};
    documents::ouvrir_fenetre_plus_tard(a, documents::description("pdf"), "pas un id", "Doc", "d=1",
                                        [&] { echec = true; });
    EXPECT_TRUE(attendre_court([&] { return echec.load(); }));
    EXPECT_FALSE(a.fenetre("pdf-pas un id"));
}

TEST(Position, NettoyageEtSuffixe)
{
    json p = {{"page", 3.5}, {"zoom", -2.5}, {"total", 1000000000}, {"cellule", "B07"}, {"x", 1}};
    EXPECT_EQ(documents::position_nettoyer(&p), (json{{"page", 4}, {"zoom", -3}}));
    for (json v : {json::array({1}), json("page"), json(nullptr), json::object({{"x", 1}})})
        EXPECT_FALSE(documents::position_nettoyer(&v)) << v.dump();
    for (const char* ok : {"A1", "XFD1048576", "ZZZ9999999"})
        EXPECT_TRUE(documents::reference_cellule_valide(ok)) << ok;
    for (const char* non : {"a1", "A0", "A01", "AAAA1", "A12345678", "A", ""})
        EXPECT_FALSE(documents::reference_cellule_valide(non)) << non;

    json r = {{"zoom", 150}, {"page", 12.6}, {"autre", 4}, {"cellule", "c3"}, {"temps", -999999999}};
    EXPECT_EQ(documents::suffixe_reprise(&r), "&reprise=1&pos=page:13,zoom:150,temps:-999999999");
    json rien = "x";
    EXPECT_EQ(documents::suffixe_reprise(&rien), "&reprise=1");
    EXPECT_EQ(documents::suffixe_reprise(nullptr), "&reprise=1");
}

TEST(Commandes, PositionNoteEtTravail)
{
    test::AppliEssai essai(avec_etats());
    const std::string note = "note-0f8c2a9e-1b2c-4d5e-8f90-a1b2c3d4e5f6";
    for (auto l : {"pdf-a", "archives-1", "main", note.c_str()})
        essai.fenetre(l);
    auto docs = essai.appli().etat<documents::DocumentsAPart>();
    json args = {{"position", {{"page", 3.5}, {"x", 2}}}, {"modifie", true}};
    // The access check or the command refuses the main window and side notes.
    EXPECT_NE(essai.appeler("main", "document_position", args).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(essai.appeler("pdf-a", "document_position", args).sorte, cadre::ReponseIpc::Sorte::valeur);
    args["position"] = {{"zoom", 80}};
    EXPECT_EQ(essai.appeler("pdf-a", "document_position", args).sorte, cadre::ReponseIpc::Sorte::valeur);
    {
        auto g = docs->etats.verrouiller();
        ASSERT_TRUE(g->contains("pdf-a"));
        EXPECT_EQ(g->at("pdf-a").position, (json{{"zoom", 80}})) << "only the last state stays";
        EXPECT_TRUE(g->at("pdf-a").modifie);
    }
    // A note with a foreign token updates the state only.
    *docs->releve.verrouiller() = documents::ReleveDocuments{"bon", {"pdf-a"}, {}};
    json n = {{"jeton", "autre"}, {"position", {{"page", 2}}}, {"modifie", false}, {"brouillon", false}};
    EXPECT_EQ(essai.appeler("pdf-a", "document_note", n).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(docs->releve.verrouiller()->value().notes.empty());
    n["jeton"] = "bon";
    EXPECT_EQ(essai.appeler("pdf-a", "document_note", n).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(docs->releve.verrouiller()->value().notes.at("pdf-a").position, (json{{"page", 2}}));

    EXPECT_EQ(essai.appeler("pdf-a", "travail_non_enregistre", json{{"actif", true}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(documents::travail_en_cours_contient(essai.appli(), "pdf-a"));
    // The window's state goes with it.
    ASSERT_TRUE(essai.appli().fenetre("pdf-a")->detruire());
    documents::fermeture_fenetre_detruite(essai.appli(), "pdf-a");
    EXPECT_FALSE(docs->etats.verrouiller()->contains("pdf-a"));
}

TEST(Fermeture, OrdreDesQuestionsEnQuittant)
{
    test::ReglagesEssai r = avec_etats();
    int quitte = -1;
    r.execution = [&](cadre::Application&, cadre::EvenementExecution& e) {
        if (e.sorte == cadre::EvenementExecution::Sorte::quitter_demande && e.code)
            quitte = *e.code;
    };
    test::AppliEssai essai(std::move(r));
    for (auto l : {"main", "texte-b", "pdf-a"})
        essai.fenetre(l);
    auto& a = essai.appli();
    for (auto l : {"texte-b", "pdf-a", "image-perdue"})
        documents::travail_en_cours_regler(a, l, true);

    // The main window's close: its page is asked first when it has unsaved work, and its
    // confirmation hides it; with nothing to ask it hides at once.
    documents::travail_en_cours_regler(a, "main", true);
    essai.moteur().sur_boucle([&] { documents::fermeture_principale_demandee(a); });
    EXPECT_TRUE(demande(essai, "main", false));
    EXPECT_TRUE(essai.moteur().fenetre("main")->etat.visible);
    EXPECT_EQ(essai.appeler("main", "fermeture_confirmee", json{{"quitter", false}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);
    EXPECT_FALSE(documents::travail_en_cours_contient(a, "main"));
    (void)essai.appli().fenetre("main")->montrer();
    essai.moteur().sur_boucle([&] { documents::fermeture_principale_demandee(a); });
    EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);

    // The missing window is skipped; pdf-a comes before texte-b.
    EXPECT_TRUE(documents::demander_fermeture_documents(a, true));
    EXPECT_FALSE(documents::travail_en_cours_contient(a, "image-perdue"));
    EXPECT_TRUE(demande(essai, "pdf-a", true));
    EXPECT_FALSE(demande(essai, "texte-b", true));
    EXPECT_EQ(essai.appeler("pdf-a", "fermeture_confirmee", json{{"quitter", true}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(essai.moteur().fenetre("pdf-a"));
    EXPECT_TRUE(demande(essai, "texte-b", true));
    EXPECT_EQ(quitte, -1);
    documents::confirmer_fermeture(a, "texte-b", true);
    EXPECT_TRUE(attendre_court([&] { return quitte == 0; })) << "the last confirmation ends the application";
    // The closing runs on a detached thread that holds the application until it returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Text, picture and video pages that never acknowledge a close request (an error page, a
// page without a bridge) lose their window a few seconds later; a page that acknowledged
// keeps it, however often it is asked. Only those windows may acknowledge.
TEST(Fermeture, PageSansAccuseFermeeQuandMeme)
{
    test::AppliEssai essai(avec_etats());
    const std::vector<std::string> muettes = {"image-muette", "texte-muet", "video-muette"};
    essai.fenetre("main");
    for (const auto& l : std::vector<std::string>{"texte-vivant", "image-muette", "texte-muet", "video-muette"})
        documents::installer_fermeture_document(essai.fenetre(l), *documents::sorte_de_document(l));

    // The live page first: its watchdog runs before the others'.
    for (int i = 0; i < 3; ++i) {
        essai.moteur().demander_fermeture("texte-vivant").get();
        EXPECT_EQ(essai.appeler("texte-vivant", "office_fermeture_recue", json::object()).sorte,
                  cadre::ReponseIpc::Sorte::valeur);
    }
    ASSERT_FALSE(scripts(essai, "texte-vivant").empty());
    EXPECT_NE(scripts(essai, "texte-vivant").back().find("__txFermer"), std::string::npos);
    for (const auto& l : muettes)
        essai.moteur().demander_fermeture(l).get();
    EXPECT_TRUE(test::attendre([&] {
        for (const auto& l : muettes)
            if (essai.moteur().fenetre(l))
                return false;
        return true;
    }, std::chrono::seconds(30)));
    EXPECT_TRUE(essai.moteur().fenetre("texte-vivant"));

    for (const char* l : {"main", "texte-vivant"}) {
        const auto attendu = std::string(l) == "main" ? cadre::ReponseIpc::Sorte::erreur : cadre::ReponseIpc::Sorte::valeur;
        EXPECT_EQ(essai.appeler(l, "office_fermeture_recue", json::object()).sorte, attendu) << l;
    }
}

TEST(Fermeture, ChoixRetenu)
{
    test::AppliEssai essai(avec_etats());
    essai.fenetre("main");
    essai.fenetre("question", true);
    auto chemin = *documents::chemin_donnees_documents(documents::NOM_CHOIX_QUITTER);
    EXPECT_EQ(essai.appeler("main", "quitter_choix_etat", json::object()).valeur, (json{{"choix", nullptr}}));
    fs::create_directories(chemin.parent_path());
    for (auto [texte, attendu] : std::initializer_list<std::pair<const char*, json>>{
             {"garder\n", "garder"}, {" fermer ", "fermer"}, {"GARDER", nullptr}, {"autre", nullptr}}) {
        std::ofstream(chemin) << texte;
        EXPECT_EQ(essai.appeler("main", "quitter_choix_etat", json::object()).valeur, (json{{"choix", attendu}}))
            << texte;
    }
    EXPECT_NE(essai.appeler("question", "quitter_choix_etat", json::object(), test::AppliEssai::propre()).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(essai.appeler("main", "quitter_choix_oublier", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(chemin));

    // "garder" remembered from the question: written before the messaging window goes,
    // and the documents stay.
    essai.fenetre("pdf-a");
    documents::question_ouvrir(essai.appli(), "quitter", std::nullopt);
    EXPECT_EQ(essai.appeler("question", "question_repondre", json{{"choix", "autre"}}, test::AppliEssai::propre()).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(chemin));
    EXPECT_TRUE(essai.moteur().fenetre("main"));
    documents::question_ouvrir(essai.appli(), "quitter", std::nullopt);
    auto r = essai.appeler("question", "question_repondre", json{{"choix", "garder"}, {"retenir", true}},
                           test::AppliEssai::propre());
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(test::lire_fichier(chemin), "garder");
    auto docs = essai.appli().etat<documents::DocumentsAPart>();
    EXPECT_TRUE(attendre_court([&] { return !essai.moteur().fenetre("main"); }));
    EXPECT_TRUE(docs->messagerie_fermee.load());
    EXPECT_TRUE(essai.moteur().fenetre("pdf-a"));
    EXPECT_FALSE(essai.moteur().icone("brenza"));
    EXPECT_FALSE(docs->sortie_lancee.load());
}

TEST(Question, ContenuEtReponseMaj)
{
    test::AppliEssai essai(avec_etats());
    essai.fenetre("pdf-a");
    essai.moteur().sur_boucle(
        [&] { (void)essai.appli().fenetre("pdf-a")->appliquer(cadre::op::Titre{"Rapport.PDF — ZIZUZE"}); });
    documents::travail_en_cours_regler(essai.appli(), "pdf-a", true);
    auto [e, r] = coquille::canal<bool>();
    documents::question_ouvrir(essai.appli(), "maj", std::move(e));
    ASSERT_TRUE(attendre_court([&] { return essai.moteur().fenetre("question").has_value(); }));
    auto q = essai.moteur().fenetre("question");
    // The list's height plus the menu bar of decorated windows; above the windows kept above
    // others (side notes), whose cover would hide its buttons.
    EXPECT_EQ(q->description.options.taille, (cadre::Taille{480, 273 + 32}));
    EXPECT_TRUE(q->description.options.toujours_devant);
    auto contenu = essai.appeler("question", "question_contenu", json::object(), test::AppliEssai::propre()).valeur;
    EXPECT_EQ(contenu["mode"], "maj");
    // The language under the key its page reads.
    EXPECT_TRUE(contenu["langue"].is_string()) << contenu.dump();
    EXPECT_FALSE(contenu.contains("lang")) << contenu.dump();
    EXPECT_EQ(contenu["systeme"], "mac");
    ASSERT_EQ(contenu["documents"].size(), 1u);
    EXPECT_EQ(contenu["documents"][0]["nom"], "Rapport.PDF");
    EXPECT_EQ(contenu["documents"][0]["extension"], "pdf");
    EXPECT_EQ(contenu["documents"][0]["modifie"], true);
    EXPECT_EQ(contenu["documents"][0]["rouvrable"], false);
    EXPECT_EQ(essai.appeler("question", "question_repondre", json{{"choix", "plus-tard"}}, test::AppliEssai::propre())
                  .sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(r.recevoir(), false);
    EXPECT_NE(essai.appeler("pdf-a", "question_repondre", json{{"choix", "x"}}).sorte, cadre::ReponseIpc::Sorte::valeur);
}

TEST(Question, NomsEtHauteurs)
{
    EXPECT_EQ(documents::extension_de_nom("a.tar.gz"), "gz");
    EXPECT_EQ(documents::extension_de_nom("a.ABCDE12345"), "");
    EXPECT_EQ(documents::extension_de_nom("a."), "");
    EXPECT_EQ(documents::extension_de_nom("sans"), "");
    EXPECT_EQ(documents::nom_musique("ZIZUZE Musique"), "ZIZUZE Musique");
    EXPECT_EQ(documents::nom_musique("Titre — ZIZUZE Musique"), "Titre");
    EXPECT_EQ(documents::nom_musique("\xE2\x80\xAE" "3pm.exe\n\x01 — ZIZUZE Musique"), "3pm.exe");
    EXPECT_EQ(documents::nom_musique(std::string(300, 'x')), std::string(120, 'x'));
    EXPECT_EQ(documents::hauteur_question(0), 273);
    EXPECT_EQ(documents::hauteur_question(3), 347);
    EXPECT_EQ(documents::hauteur_question(7), 421);
}

TEST(Instantane, TitresEtEcrans)
{
    EXPECT_EQ(documents::titre_de_document("Devis 12 — ZIZUZE"), "Devis 12");
    EXPECT_EQ(documents::titre_de_document("ZIZUZE —"), "ZIZUZE");
    EXPECT_EQ(documents::titre_de_document("a\x01" "b - ZIZUZE"), "ab");
    EXPECT_EQ(documents::titre_de_document(std::string(300, 'x')), std::string(120, 'x'));
    std::vector<cadre::Ecran> un{{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1080}, 1, true}};
    EXPECT_TRUE(documents::place_sur_un_ecran(un, 1840, 0, 800, 600));
    EXPECT_FALSE(documents::place_sur_un_ecran(un, 1841, 0, 800, 600));
    EXPECT_FALSE(documents::place_sur_un_ecran(un, 100, 1041, 800, 600));
    EXPECT_EQ(documents::taille_editeur(cadre::Taille{1440, 875}), (cadre::Taille{1224, 787.5}));
    EXPECT_EQ(documents::taille_editeur(cadre::Taille{2560, 1415}), (cadre::Taille{1500, 1100}));
    EXPECT_EQ(documents::taille_editeur(cadre::Taille{800, 600}), (cadre::Taille{720, 540}));
    EXPECT_EQ(documents::taille_editeur(std::nullopt), (cadre::Taille{1200, 860}));

    // Slideshows go to another display: the first whose position differs.
    cadre::Ecran e1{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1, true};
    cadre::Ecran e2{{1920, 0}, {1280, 1024}, {1920, 0}, {1280, 1024}, 1, false};
    EXPECT_EQ(documents::ecran_du_diaporama({e1, e2}, e1)->position, e2.position);
    EXPECT_EQ(documents::ecran_du_diaporama({e1, e2}, e2)->position, e1.position);
    EXPECT_FALSE(documents::ecran_du_diaporama({e1}, e1));
    EXPECT_EQ(documents::ecran_du_diaporama({e1, e2}, std::nullopt)->position, e1.position);
    EXPECT_EQ(documents::prefixe_diaporamas("office-a"), "diaporama-office-a-");
}

TEST(Reouverture, AgeDuFichier)
{
    const std::uint64_t t = 10'000'000'000;
    auto f = [](json v, json e) { return json{{"version", v}, {"ecrit", e}, {"documents", json::array()}}; };
    EXPECT_TRUE(documents::documents_ouverts_acceptes(f(1, t - 599999), t, false));
    EXPECT_FALSE(documents::documents_ouverts_acceptes(f(1, t - 600001), t, false));
    EXPECT_TRUE(documents::documents_ouverts_acceptes(f(1, t - 600001), t, true));
    EXPECT_FALSE(documents::documents_ouverts_acceptes(f(1, t - 86400001), t, true));
    EXPECT_TRUE(documents::documents_ouverts_acceptes(f(1, t + 5000), t, false));
    EXPECT_FALSE(documents::documents_ouverts_acceptes(f(2, t), t, false));
    EXPECT_FALSE(documents::documents_ouverts_acceptes(f(1, "x"), t, false));
    EXPECT_FALSE(documents::documents_ouverts_acceptes(f(1, -1), t, false));
    // The list of a quit by signal or logout waits for a start days later, as its drafts do.
    auto sortie = [&](std::uint64_t age, json marque) {
        auto v = f(1, t - age);
        v["sortie"] = marque;
        return documents::documents_ouverts_acceptes(v, t, false);
    };
    EXPECT_TRUE(sortie(3 * 86400000ull, true));
    EXPECT_TRUE(sortie(2592000000ull, true));
    EXPECT_FALSE(sortie(2592000001ull, true));
    EXPECT_FALSE(sortie(600001, false));
    EXPECT_FALSE(sortie(600001, "oui"));

    // A refused file is removed; an accepted one stays until its windows exist.
    test::EnvironnementIsole env;
    auto chemin = *documents::chemin_donnees_documents(documents::NOM_DOCUMENTS_OUVERTS);
    fs::create_directories(chemin.parent_path());
    test::ecrire_fichier(chemin, f(1, t - 601000).dump());
    EXPECT_FALSE(documents::lire_documents_ouverts({"brenza-desktop"}, t));
    EXPECT_FALSE(fs::exists(chemin));
    test::ecrire_fichier(chemin, f(1, t - 601000).dump());
    auto lu = documents::lire_documents_ouverts({"brenza-desktop", "--rouvrir-documents"}, t);
    ASSERT_TRUE(lu);
    EXPECT_FALSE(documents::messagerie_visible(*lu));
    EXPECT_TRUE(fs::exists(chemin));
}

TEST(Releve, RefusSansBrouillonEtOrdreDesFiches)
{
    test::AppliEssai essai(avec_etats());
    essai.fenetre("main");
    essai.fenetre("texte-b");
    essai.fenetre("texte-a");
    {
        auto t = essai.appli().etat<texte::FichiersTexte>();
        auto g = t->fenetres.verrouiller();
        (*g)["a"] = "/docs/a.txt";
        (*g)["b"] = "/docs/b.txt";
    }
    essai.appli().etat<maj::Maj>()->donnees.verrouiller()->phase = maj::PhaseMaj::prete;
    std::vector<int> modes;
    documents::ServicesMaj maj{[] { return std::optional<std::string>(); },
                               [&](int m) -> std::expected<void, std::string> {
                                   modes.push_back(m);
                                   return {};
                               }};
    auto chemin = *documents::chemin_donnees_documents(documents::NOM_DOCUMENTS_OUVERTS);
    documents::DelaisReleve courts{std::chrono::milliseconds(5000), std::chrono::milliseconds(3000),
                                   std::chrono::milliseconds(20)};

    // The pages, as the test plays them: a "yes", then a note from each window.
    auto jouer = [&](bool b_brouillon) {
        return std::thread([&, b_brouillon] {
            attendre_court([&] { return essai.moteur().fenetre("question").has_value(); });
            essai.appeler("question", "question_repondre", json{{"choix", "redemarrer"}}, test::AppliEssai::propre());
            auto docs = essai.appli().etat<documents::DocumentsAPart>();
            std::string jeton;
            attendre_court([&] {
                auto g = docs->releve.verrouiller();
                if (*g)
                    jeton = (*g)->jeton;
                return !jeton.empty();
            });
            essai.appeler("texte-a", "document_note",
                          json{{"jeton", jeton}, {"position", {{"ligne", 40}}}, {"modifie", false}, {"brouillon", false}});
            essai.appeler("texte-b", "document_note",
                          json{{"jeton", jeton}, {"modifie", true}, {"brouillon", b_brouillon}});
        });
    };
    auto p = jouer(false);
    auto r = documents::redemarrer_maj_documents(essai.appli(), maj, courts);
    p.join();
    EXPECT_EQ(r, std::unexpected(std::string("brouillon")));
    EXPECT_FALSE(fs::exists(chemin));
    EXPECT_TRUE(modes.empty());

    attendre_court([&] { return !essai.moteur().fenetre("question").has_value(); });
    p = jouer(true);
    r = documents::redemarrer_maj_documents(essai.appli(), maj, courts);
    p.join();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(modes, std::vector<int>{3});
    auto fichier = json::parse(test::lire_fichier(chemin));
    EXPECT_EQ(fichier["version"], 1);
    EXPECT_EQ(fichier["messagerie"], "visible");
    ASSERT_EQ(fichier["documents"].size(), 2u);
    EXPECT_EQ(fichier["documents"][0]["chemin"], "/docs/a.txt");
    EXPECT_EQ(fichier["documents"][0]["position"], (json{{"ligne", 40}}));
    EXPECT_EQ(fichier["documents"][1]["chemin"], "/docs/b.txt");
}
