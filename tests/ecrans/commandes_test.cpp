// The server's commands through the real dispatcher, as the main window calls them, on the
// headless backend whose folder dialog answers what each test chooses. The server really
// starts (own network namespace, RESEAU_PROPRE in CMakeLists.txt).
#include "../cadre/essai.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/commandes/commandes.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/ecrans.hpp"
#include "ecrans/reglages.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>

namespace fs = std::filesystem;
using namespace zizuze;
using nlohmann::json;

namespace {

class CommandesEcrans : public ::testing::Test {
protected:
    static test::ReglagesEssai reglages()
    {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<ecrans::Ecrans>(); };
        return r;
    }
    test::AppliEssai essai{reglages()};
    fs::path films = essai.env().home() / "Films";
    std::optional<std::string> choix; // the dialog's answer; none cancels

    void SetUp() override
    {
        fs::create_directories(films / "Séries");
        essai.fenetre("main");
        essai.fenetre("autre");
        essai.moteur().repondre_dialogues([this](const cadre::DemandeDialogue&) {
            cadre::ReponseDialogue r;
            r.accepte = choix.has_value();
            if (choix)
                r.chemins = {*choix};
            return r;
        });
    }

    // The answer's value, or its error text as a JSON string under "erreur".
    json appeler(const std::string& commande, json corps = json::object(), const std::string& fenetre = "main")
    {
        auto r = essai.appeler(fenetre, commande, std::move(corps));
        if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
            return json{{"erreur", r.erreur}};
        return r.valeur;
    }
    json ajouter(const fs::path& chemin)
    {
        choix = chemin.string();
        return appeler("ecrans_ajouter_dossier");
    }
    std::shared_ptr<ecrans::Ecrans> etat() { return essai.appli().etat<ecrans::Ecrans>(); }
};

TEST_F(CommandesEcrans, ReserveesALaFenetrePrincipale)
{
    const std::pair<const char*, void (*)(cadre::Appel&)> commandes[] = {
        {"ecrans_etat", ecrans::ecrans_etat},
        {"ecrans_regler", ecrans::ecrans_regler},
        {"ecrans_nouvelles_cles", ecrans::ecrans_nouvelles_cles},
        {"ecrans_ajouter_dossier", ecrans::ecrans_ajouter_dossier},
        {"ecrans_choisir_dossier", ecrans::ecrans_choisir_dossier},
        {"ecrans_retirer_dossier", ecrans::ecrans_retirer_dossier},
    };
    for (const auto& [nom, gestionnaire] : commandes) {
        // The access check refuses another window first...
        const auto refus = appeler(nom, json::object(), "autre");
        EXPECT_NE(refus.value("erreur", "").find("not allowed by ACL"), std::string::npos) << nom << refus.dump();
        // ...and the handler itself answers only the main window.
        std::promise<cadre::ReponseIpc> promesse;
        cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { promesse.set_value(r); }), {}};
        appel.requete.commande = nom;
        appel.requete.fenetre = "autre";
        appel.requete.corps = json{{"nom", "Films"}};
        gestionnaire(appel);
        EXPECT_EQ(promesse.get_future().get().erreur, "réservé à la fenêtre principale") << nom;
    }
    EXPECT_TRUE(essai.moteur().dialogues().empty());
    auto v = appeler("ecrans_etat");
    EXPECT_EQ(v["enService"], false);
    EXPECT_EQ(v["port"], 47800);
    EXPECT_EQ(v["adresses"], json::array());
    EXPECT_EQ(v["empreinte"], nullptr);
    EXPECT_EQ(v["cheminAffiche"], nullptr);
    EXPECT_EQ(v["nomDossier"], nullptr);
    EXPECT_EQ(v["racines"], json::array());
    EXPECT_EQ(v["erreur"], nullptr);
    // Nothing was written by a mere look.
    EXPECT_FALSE(fs::exists(*ecrans::chemin_reglages_ecrans()));
}

TEST_F(CommandesEcrans, AjouterPuisRefusImbriqueLienFichier)
{
    choix.reset();
    auto v = appeler("ecrans_ajouter_dossier");
    EXPECT_EQ(v["racines"], json::array()); // cancelled: nothing changes
    v = ajouter(films);
    ASSERT_EQ(v["enService"], true) << v.dump();
    EXPECT_EQ(v["actif"], true);
    ASSERT_EQ(v["racines"].size(), 1u);
    EXPECT_EQ(v["racines"][0], (json{{"cheminAffiche", films.string()}, {"nom", "Films"}, {"present", true},
                                    {"recoitEnvois", true}}));
    const auto empreinte = v["empreinte"].get<std::string>();
    EXPECT_EQ(empreinte.size(), 64u);
    EXPECT_EQ(empreinte.find_first_not_of("0123456789abcdef"), std::string::npos) << empreinte;
    EXPECT_EQ(v["jetonLecture"].get<std::string>().size(), 43u);
    EXPECT_EQ(v["installation"].get<std::string>().size(), 22u);
    EXPECT_EQ(v["nomDossier"], "Films");
    auto fichier = json::parse(test::lire_fichier(*ecrans::chemin_reglages_ecrans()));
    EXPECT_EQ(fichier["jetonLecture"], v["jetonLecture"]);
    // The dialog belonged to the main window and opened beside the receiving folder.
    const auto demandes = essai.moteur().dialogues();
    ASSERT_EQ(demandes.size(), 2u);
    EXPECT_TRUE(demandes[1].dossiers);
    EXPECT_EQ(demandes[1].fenetre, "main");
    EXPECT_EQ(demandes[1].dossier_depart, "");

    fs::create_symlink(films, essai.env().home() / "raccourci");
    test::ecrire_fichier(essai.env().home() / "notes.txt", "x");
    const std::pair<fs::path, const char*> refus[] = {
        {films / "Séries", "imbrique"},
        {essai.env().home(), "imbrique"},
        {essai.env().home() / "raccourci", "deja_partage"},
        {films / ".." / "Films", "deja_partage"},
        {essai.env().home() / "notes.txt", "introuvable"},
        {essai.env().home() / "parti", "introuvable"},
    };
    for (const auto& [chemin, code] : refus)
        EXPECT_EQ(ajouter(chemin), (json{{"erreur", code}})) << chemin;
    EXPECT_EQ(essai.moteur().dialogues().back().dossier_depart, essai.env().home().string());
    EXPECT_EQ(appeler("ecrans_etat")["racines"].size(), 1u);

    // A second folder of the same name gets a number; the first keeps receiving.
    fs::create_directories(essai.env().temporaire() / "films");
    v = ajouter(essai.env().temporaire() / "films");
    ASSERT_EQ(v["racines"].size(), 2u) << v.dump();
    EXPECT_EQ(v["racines"][1]["nom"], "films (2)");
    EXPECT_EQ(v["racines"][1]["recoitEnvois"], false);
}

TEST_F(CommandesEcrans, ChoisirRetirerRecevoir)
{
    ajouter(films);
    fs::create_directories(essai.env().home() / "Photos");
    auto v = ajouter(essai.env().home() / "Photos");
    ASSERT_EQ(v["racines"].size(), 2u) << v.dump();
    EXPECT_EQ(appeler("ecrans_recevoir_ici", json{{"nom", "photos"}}), (json{{"erreur", "introuvable"}}));
    v = appeler("ecrans_recevoir_ici", json{{"nom", "Photos"}});
    EXPECT_EQ(v["racines"][1]["recoitEnvois"], true);
    EXPECT_EQ(v["nomDossier"], "Photos");
    // Replacing the receiving folder: by one inside another shared folder, refused; by one
    // inside itself, accepted in its place.
    choix = (films / "Séries").string();
    EXPECT_EQ(appeler("ecrans_choisir_dossier"), (json{{"erreur", "imbrique"}}));
    fs::create_directories(essai.env().home() / "Photos" / "2024");
    choix = (essai.env().home() / "Photos" / "2024").string();
    v = appeler("ecrans_choisir_dossier");
    ASSERT_EQ(v["racines"].size(), 2u) << v.dump();
    EXPECT_EQ(v["racines"][1]["nom"], "2024");
    EXPECT_EQ(v["racines"][1]["recoitEnvois"], true);
    EXPECT_EQ(essai.moteur().dialogues().back().dossier_depart, (essai.env().home() / "Photos").string());

    EXPECT_EQ(appeler("ecrans_retirer_dossier", json{{"nom", "films"}}), (json{{"erreur", "introuvable"}}));
    v = appeler("ecrans_retirer_dossier", json{{"nom", "2024"}});
    ASSERT_EQ(v["racines"].size(), 1u);
    EXPECT_EQ(v["racines"][0]["recoitEnvois"], true);
    v = appeler("ecrans_retirer_dossier", json{{"nom", "Films"}});
    EXPECT_EQ(v["actif"], false);
    EXPECT_EQ(v["enService"], false);
    EXPECT_TRUE(appeler("ecrans_retirer_dossier").contains("erreur")); // "nom" is required
}

TEST_F(CommandesEcrans, ReglerClesEtEnregistrementManque)
{
    auto v = ajouter(films);
    ASSERT_EQ(v["enService"], true);
    // Copies of the record keep it alive: a new one can never take its address.
    auto serveur = [&] { return ecrans::verrouiller_ecrans(*etat()).value()->serveur; };
    const auto premier = serveur();
    v = appeler("ecrans_regler", json{{"musiqueEveil", false}});
    EXPECT_EQ(v["musiqueEveil"], false);
    EXPECT_EQ(serveur(), premier); // no restart for the keep-awake setting alone
    v = appeler("ecrans_regler", json{{"musiqueEveil", true}, {"depot", false}});
    EXPECT_NE(serveur(), premier);
    EXPECT_EQ(v["depot"], false);
    EXPECT_TRUE(appeler("ecrans_regler", json{{"actif", "oui"}}).contains("erreur"));

    auto anciens = v;
    v = appeler("ecrans_nouvelles_cles");
    EXPECT_NE(v["jetonLecture"], anciens["jetonLecture"]);
    EXPECT_NE(v["jetonDepot"], anciens["jetonDepot"]);
    EXPECT_NE(v["empreinte"], anciens["empreinte"]);
    EXPECT_EQ(v["enService"], true);

    const std::string cle(43, 'A'), autre = std::string(42, 'B') + "A";
    EXPECT_EQ(appeler("ecrans_cle_billets", json{{"cle", "court"}}), (json{{"erreur", "clé des billets invalide"}}));
    EXPECT_EQ(appeler("ecrans_cle_billets", json{{"cle", cle}, {"precedente", "x"}}),
              (json{{"erreur", "ancienne clé des billets invalide"}}));
    EXPECT_EQ(appeler("ecrans_etat")["cleBillets"], false);
    EXPECT_EQ(appeler("ecrans_cle_billets", json{{"cle", cle}, {"precedente", autre}}), (json{{"ok", true}}));
    EXPECT_EQ(appeler("ecrans_etat")["cleBillets"], true);
    {
        auto g = ecrans::verrouiller_ecrans(*etat()).value();
        EXPECT_EQ(g->reglages.cleBillets, cle);
        EXPECT_TRUE(g->cle_billets_precedente->lire().has_value());
    }
    appeler("ecrans_cle_billets", json{{"cle", cle}, {"precedente", cle}});
    EXPECT_FALSE(ecrans::verrouiller_ecrans(*etat()).value()->cle_billets_precedente->lire().has_value());

    // A save that fails leaves memory as the file is and the server as it was.
    const auto donnees = ecrans::chemin_reglages_ecrans()->parent_path();
    fs::rename(donnees, donnees.string() + ".ailleurs");
    test::ecrire_fichier(donnees, "");
    const auto avant = serveur();
    v = appeler("ecrans_regler", json{{"depot", true}});
    EXPECT_TRUE(v.contains("erreur")) << v.dump();
    EXPECT_EQ(appeler("ecrans_etat")["depot"], false);
    EXPECT_EQ(serveur(), avant);
}

} // namespace
