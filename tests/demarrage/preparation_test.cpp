// The set-up hook and the run events on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "../cadre/essai.hpp"
#include "configuration/configuration.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fils/detaches.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/preparation.hpp"
#include "documents/etat.hpp"
#include "hors_ligne/etat.hpp"

using namespace zizuze;

namespace {
test::ReglagesEssai reglages()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<hors_ligne::HorsLigne>(); };
    r.execution = demarrage::traiter_evenement_execution;
    return r;
}

void langue(test::AppliEssai& essai, const char* lang)
{
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        essai.env().definir(v, std::nullopt);
    essai.env().definir("LANG", lang);
}

std::expected<void, std::string> preparer(test::AppliEssai& essai, std::vector<std::string> args,
                                          std::string dossier = "/")
{
    std::expected<void, std::string> r;
    essai.moteur().sur_boucle([&] { r = demarrage::preparer_application_avec(essai.appli(), args, dossier); });
    essai.moteur().sur_boucle([] {});
    return r;
}
} // namespace

TEST(Preparation, MenuImprimer)
{
    struct Cas {
        std::vector<const char*> titres;
        const char* langue;
        std::size_t position;
        const char* titre;
        const char* texte;
    } cas[] = {
        {{"Zizuze", "Fichier", "Édition"}, "it", 1, "Fichier", "Stampa…"},
        {{"Zizuze", "Édition"}, "pt", 1, "File", "Print…"},
        {{"Zizuze", "Édition"}, "fr", 1, "Fichier", "Imprimer…"},
        {{"Zizuze", "Edit", "File"}, "de", 2, "File", "Drucken…"},
    };
    for (const auto& c : cas) {
        cadre::Menu m;
        for (const char* t : c.titres)
            m.elements.push_back(cadre::ElementMenu::sous_menu(t, {cadre::ElementMenu::element("x", "x")}));
        std::size_t avant = m.elements.size();
        demarrage::poser_impression(m, c.langue);
        const auto& fichier = m.elements[c.position];
        EXPECT_EQ(fichier.texte, c.titre);
        const auto& item = fichier.enfants.back();
        EXPECT_EQ(item.id, "zizuze-imprimer");
        EXPECT_EQ(item.texte, c.texte);
        EXPECT_EQ(item.raccourci, "CmdOrCtrl+P");
        if (m.elements.size() == avant) {
            EXPECT_EQ(fichier.enfants.size(), 3u); // the old entry, a separator, the item
            EXPECT_EQ(fichier.enfants[1].sorte, cadre::ElementMenu::Sorte::separateur);
        } else {
            EXPECT_EQ(fichier.enfants.size(), 1u);
        }
    }
}

TEST(Preparation, FenetrePrincipaleVisibleSurLeSite)
{
    test::AppliEssai essai(reglages());
    langue(essai, "de_CH.UTF-8");
    essai.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI));
    auto d = coquille::dossier_appli();
    ASSERT_TRUE(d);
    std::filesystem::create_directories(*d / "diagnostic");
    test::ecrire_fichier(*d / "controle-diag.log", "[1] x\n");
    auto docs = coquille::dossier_documents();
    ASSERT_TRUE(docs);
    test::ecrire_fichier(*docs / "vieux.pdf", "x");

    ASSERT_TRUE(preparer(essai, {"brenza-desktop"}));
    auto& m = essai.moteur();
    auto f = m.fenetre("main");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->etat.visible);
    EXPECT_EQ(f->description.url_complete, test::SITE_ESSAI);
    auto icone = m.icone("brenza");
    ASSERT_TRUE(icone);
    EXPECT_EQ(icone->menu.elements.size(), 15u);
    EXPECT_EQ(icone->menu.elements[0].texte, "ZIZUZE öffnen");
    auto menu = m.menu_application();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->trouver("zizuze-imprimer"));
    // The menu bar speaks the session's language, as the status icon's menu does.
    ASSERT_TRUE(menu->trouver("cadre:quitter"));
    EXPECT_EQ(menu->trouver("cadre:quitter")->texte, essai.appli().contexte().nom_produit + " beenden");
    ASSERT_TRUE(menu->trouver("cadre:fermer-fenetre"));
    EXPECT_EQ(menu->trouver("cadre:fermer-fenetre")->texte, "Fenster schließen");
    // A folder named "diagnostic" is no switch: the log goes.
    EXPECT_FALSE(std::filesystem::exists(*d / "controle-diag.log"));
    EXPECT_FALSE(std::filesystem::exists(*docs / "vieux.pdf"));
}

// The menu bar every window shows reads in the session's language, in each language the
// program speaks: "Zizuze / Fichier" in a French session, "Zizuze / Datei" in a German one,
// "Zizuze / File" in a "C" one.
TEST(Preparation, BarreDeMenusDansLaLangueDeLaSession)
{
    const struct {
        const char* lang;
        const char* fichier;
        const char* quitter;
        const char* fermer;
        const char* imprimer;
    } cas[] = {{"fr_FR.UTF-8", "Fichier", "Quitter ", "Fermer la fenêtre", "Imprimer…"},
               {"de_DE.UTF-8", "Datei", nullptr, "Fenster schließen", "Drucken…"},
               {"es_ES.UTF-8", "Archivo", "Salir de ", "Cerrar ventana", "Imprimir…"},
               {"it_IT.UTF-8", "File", "Esci da ", "Chiudi finestra", "Stampa…"},
               {"en_US.UTF-8", "File", "Quit ", "Close Window", "Print…"},
               {"C.UTF-8", "File", "Quit ", "Close Window", "Print…"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.lang);
        test::AppliEssai essai(reglages());
        langue(essai, c.lang);
        essai.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI));
        ASSERT_TRUE(preparer(essai, {"brenza-desktop"}));
        auto menu = essai.moteur().menu_application();
        ASSERT_TRUE(menu);
        ASSERT_GE(menu->elements.size(), 2u);
        const std::string nom = essai.appli().contexte().nom_produit;
        EXPECT_EQ(menu->elements[0].texte, nom);
        EXPECT_EQ(menu->elements[1].texte, c.fichier);
        ASSERT_FALSE(menu->elements[1].enfants.empty());
        EXPECT_EQ(menu->elements[1].enfants.back().id, "zizuze-imprimer") << "printing sits in the one file menu";
        // German puts the program's name first.
        const std::string quitter = c.quitter ? c.quitter + nom : nom + " beenden";
        for (const auto& [id, texte] : {std::pair{"cadre:quitter", quitter},
                                        {"cadre:fermer-fenetre", std::string(c.fermer)},
                                        {"zizuze-imprimer", std::string(c.imprimer)}}) {
            ASSERT_TRUE(menu->trouver(id)) << id;
            EXPECT_EQ(menu->trouver(id)->texte, texte);
        }
    }
}

// The warning about a data folder that cannot be written speaks the session's language, as
// the pages do: English in a "C" session, German in a German one.
TEST(Preparation, DossierDeDonneesNonInscriptibleDansLaLangueDeLaSession)
{
    for (const auto& [lang, debut] : {std::pair{"C.UTF-8", "The data folder"}, {"de_DE.UTF-8", "In den Datenordner"}}) {
        SCOPED_TRACE(lang);
        test::AppliEssai essai(reglages());
        langue(essai, lang);
        auto d = coquille::dossier_appli();
        ASSERT_TRUE(d);
        std::filesystem::remove_all(*d);
        test::ecrire_fichier(*d, "pas un dossier");
        (void)preparer(essai, {"brenza-desktop"});
        const auto dialogues = essai.moteur().dialogues();
        const auto dit = std::find_if(dialogues.begin(), dialogues.end(), [&](const cadre::DemandeDialogue& x) {
            return x.texte.find(d->string()) != std::string::npos;
        });
        ASSERT_NE(dit, dialogues.end());
        EXPECT_TRUE(dit->texte.starts_with(debut)) << dit->texte;
    }
}

TEST(Preparation, FenetreCacheeAuDemarrageAutoEtPourUnFichier)
{
    {
        test::AppliEssai essai(reglages());
        ASSERT_TRUE(preparer(essai, {"brenza-desktop", "--demarrage-auto"}));
        ASSERT_TRUE(essai.moteur().fenetre("main"));
        EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);
        EXPECT_TRUE(essai.moteur().dialogues().empty());
    }
    {
        test::AppliEssai essai(reglages());
        langue(essai, "en_GB.UTF-8");
        test::DossierTemporaire d;
        test::ecrire_fichier(d / "a.pages", "x");
        ASSERT_TRUE(preparer(essai, {"brenza-desktop", "a.pages"}, d.chemin().string()));
        EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);
        ASSERT_EQ(essai.moteur().dialogues().size(), 1u);
        EXPECT_EQ(essai.moteur().dialogues()[0].texte, "ZIZUZE can't open “a.pages”: this format isn't supported.");
    }
    {
        // A known kind that does not exist: nothing opened, nothing reported, then shown.
        test::AppliEssai essai(reglages());
        ASSERT_TRUE(preparer(essai, {"brenza-desktop", "/nulle/part.pdf"}));
        EXPECT_TRUE(essai.moteur().fenetre("main")->etat.visible);
        EXPECT_TRUE(essai.moteur().dialogues().empty());
    }
}

TEST(Execution, QuitterDeLUtilisateurSuitLesDocuments)
{
    test::EnvironnementIsole env;
    auto m = std::make_unique<cadre::MoteurSansTete>();
    auto* moteur = m.get();
    cadre::Constructeur c(std::move(m));
    c.gerer<documents::DocumentsAPart>();
    auto contexte = configuration::contexte_pour_origine({}, test::SITE_ESSAI);
    ASSERT_TRUE(contexte);
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli);

    // A quit with a code always goes through.
    cadre::EvenementExecution code;
    code.sorte = cadre::EvenementExecution::Sorte::quitter_demande;
    code.code = 3;
    demarrage::traiter_evenement_execution(*appli, code);
    EXPECT_FALSE(code.empeche());

    // The user's quit is held back and follows the quit sequence: with no page to ask and
    // no document open, the application ends with code 0.
    std::promise<int> fin;
    auto resultat = fin.get_future();
    std::thread boucle([&] { fin.set_value(appli->executer(demarrage::traiter_evenement_execution)); });
    moteur->attendre_pret();
    moteur->quitter_utilisateur();
    EXPECT_EQ(resultat.get(), 0);
    boucle.join();
}

TEST(Execution, AdressesDesDocumentsOuverts)
{
    EXPECT_EQ(demarrage::chemin_de_l_adresse("file:///a%20b/c.pdf"), "/a b/c.pdf");
    EXPECT_EQ(demarrage::chemin_de_l_adresse("file://localhost/x.txt"), "/x.txt");
    EXPECT_EQ(demarrage::chemin_de_l_adresse("file:///caf%E9.pdf"), "/caf\xE9.pdf");
    EXPECT_FALSE(demarrage::chemin_de_l_adresse("file:///a%00b.pdf"));
    EXPECT_FALSE(demarrage::chemin_de_l_adresse("zizuze://ouvrir/agenda"));
    EXPECT_FALSE(demarrage::chemin_de_l_adresse("file://serveur/x.txt"));
    EXPECT_FALSE(demarrage::chemin_de_l_adresse("mailto:a@b"));
}

TEST(Execution, DocumentsOuvertsParLeSystemeSignalesSansMontrer)
{
    test::AppliEssai essai(reglages());
    langue(essai, "fr_FR.UTF-8");
    auto f = essai.fenetre("main");
    ASSERT_TRUE(f.cacher());
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.key", "x");
    test::ecrire_fichier(d / "vide.txt", "");
    test::ecrire_fichier(d / "vide.pdf", "");
    essai.moteur().sur_boucle([&] {
        cadre::EvenementExecution e;
        e.sorte = cadre::EvenementExecution::Sorte::documents_ouverts;
        e.urls = {"file://" + (d / "a.key").string(), "file://" + (d / "vide.txt").string(),
                  "file://" + (d / "vide.pdf").string(), "zizuze://ouvrir/agenda"};
        demarrage::traiter_evenement_execution(essai.appli(), e);
    });
    essai.moteur().sur_boucle([] {});
    auto dialogues = essai.moteur().dialogues();
    ASSERT_EQ(dialogues.size(), 1u);
    // No text window in this test: the empty text is told so, not called damaged.
    EXPECT_EQ(dialogues[0].texte, "ZIZUZE ne peut pas ouvrir « a.key » : ce format n'est pas pris en charge.\n\n"
                                  "ZIZUZE ne peut pas encore ouvrir « vide.txt » : ce genre de fichier n'a pas encore "
                                  "de fenêtre dans cette version.\n\n"
                                  "ZIZUZE ne peut pas ouvrir « vide.pdf » : ce fichier est vide (0 octet).");
    EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);
}

TEST(Fils, LiberationDansLOrdreSurUnAutreFil)
{
    // Move-only values, as channel ends are: each records its turn and its thread when
    // destroyed.
    struct Trace {
        std::mutex verrou;
        std::vector<std::pair<int, std::thread::id>> liberes;
    };
    struct Liberateur {
        std::shared_ptr<Trace> trace;
        void operator()(int* n) const
        {
            {
                std::lock_guard g(trace->verrou);
                trace->liberes.emplace_back(*n, std::this_thread::get_id());
            }
            delete n;
        }
    };
    auto trace = std::make_shared<Trace>();
    for (int i = 1; i <= 3; ++i)
        coquille::remettre_pour_liberation(std::unique_ptr<int, Liberateur>(new int(i), Liberateur{trace}));
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (trace.use_count() > 1) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(trace.use_count(), 1);
    std::lock_guard g(trace->verrou);
    ASSERT_EQ(trace->liberes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(trace->liberes[i].first, i + 1);
        EXPECT_NE(trace->liberes[i].second, std::this_thread::get_id());
    }
}
