// brenza-desktop itself on the headless backend, with a real gnome-keyring: calendar and
// end-to-end key commands through its dispatcher, the key then read with secret-tool.
#include <gtest/gtest.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(AgendaProgramme, CommandesParLAiguilleur)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "appeler main agenda_ics_ajouter {\"utilisateur\":\"ab-12\",\"url\":\"webcal://localhost/cal.ics\"}\n"
                "appeler main agenda_etat {\"utilisateur\":\"ab-12\"}\n"
                "appeler main cle_e2e_coffre {\"compte\":\"ab-12\",\"valeur\":\"clé secrète\"}\n"
                "appeler main cle_e2e_coffre {\"compte\":\"ab-12\"}\n"
                "appeler main agenda_connecter {\"utilisateur\":\"ab-12\",\"fournisseur\":\"microsoft\"}\n");
    test::Lancement appli({(test::dossier_build() / "bin" / "brenza-desktop").string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    auto lignes = [&] { return test::lignes_fichier(reponses); };
    test::attendre([&] { return lignes().size() >= 5; }, 60s, "les cinq réponses du programme");
    // A session's end asks the program to go: it goes, whatever it still waited for.
    ::kill(appli.pid(), SIGTERM);
    EXPECT_TRUE(appli.fin(30s)) << "le programme ne s'arrête pas sur SIGTERM\n" << appli.journal();

    auto recues = lignes();
    ASSERT_EQ(recues.size(), 5u) << appli.journal();
    EXPECT_EQ(json::parse(recues[0]), (json{{"commande", "agenda_ics_ajouter"}, {"erreur", "lien_invalide"}}));
    auto etat = json::parse(recues[1])["valeur"];
    EXPECT_EQ(etat["comptes"], json::array());
    EXPECT_EQ(etat["ics"], true);
    // This build carries no provider's client id: no sign-in is offered, none starts.
    EXPECT_EQ(etat["google"], false);
    EXPECT_EQ(etat["microsoft"], false);
    EXPECT_EQ(json::parse(recues[2]), (json{{"commande", "cle_e2e_coffre"}, {"valeur", nullptr}}));
    EXPECT_EQ(json::parse(recues[3]), (json{{"commande", "cle_e2e_coffre"}, {"valeur", "clé secrète"}}));
    EXPECT_EQ(json::parse(recues[4]), (json{{"commande", "agenda_connecter"}, {"erreur", "indisponible"}}));
    EXPECT_EQ(test::executer({"secret-tool", "lookup", "service", "zizuze-e2e", "account", "ab-12"}).sortie, "clé secrète");
}
