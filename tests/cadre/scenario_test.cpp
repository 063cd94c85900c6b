// The headless backend's scripted runs: "quitter" after the calls before it, answers kept by
// name, and a loop that ends while a call is still waiting (in the real program, and in a small
// application whose command handler quits it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "essai.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// The scripted run's variables, set for the lifetime of the object (the backend reads them
// when its loop starts).
class ScenarioEssai {
public:
    ScenarioEssai(test::EnvironnementIsole& env, const std::string& lignes)
        : reponses_(env.temporaire() / "reponses.jsonl"), journal_(env.temporaire() / "scenario.txt")
    {
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", lignes);
        env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses_.string());
        env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_.string());
    }
    std::vector<Json> reponses() const
    {
        std::vector<Json> r;
        for (const auto& l : test::lignes_fichier(reponses_))
            r.push_back(Json::parse(l, nullptr, false));
        return r;
    }
    std::string journal() const
    {
        std::error_code ec;
        return std::filesystem::exists(journal_, ec) ? test::lire_fichier(journal_) : std::string();
    }

private:
    std::filesystem::path reponses_, journal_;
};

TEST(ScenarioProgramme, QuitterAttendLesAppelsEtUneReferenceAbsenteEstLaReponse)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    ScenarioEssai s(env, "appeler main ecrans_etat {} -> e\n"
                         "appeler main ecrans_cle_billets {\"cle\":\"$e.absent.dedans\"}\n"
                         "appeler main ecrans_cle_billets {\"cle\":\"$inconnu\"} -> c\n"
                         "appeler main ecrans_etat {\"x\":\"$c.y\"}\n"
                         "appeler main ecrans_etat {\"x\":\"un $zz.x ici\"}\n"
                         "appeler main ecrans_etat {}\n"
                         "quitter 4\n"
                         "appeler main ecrans_etat {}\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_EQ(appli.fin(120s), 4) << appli.journal();
    const auto r = s.reponses();
    ASSERT_EQ(r.size(), 6u) << appli.journal();
    EXPECT_TRUE(r[0]["valeur"].is_object()) << r[0];
    // A member the kept answer lacks: the call is not made, the line says which reference.
    EXPECT_EQ(r[1], (Json{{"commande", "ecrans_cle_billets"}, {"erreur", "référence introuvable : $e.absent"}}));
    // A name never kept stays text; a failed call keeps nothing under its name.
    EXPECT_TRUE(r[2].contains("erreur")) << r[2];
    EXPECT_NE(r[2]["erreur"], "référence introuvable : $inconnu") << r[2];
    EXPECT_EQ(r[3], (Json{{"commande", "ecrans_etat"}, {"erreur", "référence introuvable : $c.y"}})) << r[3];
    // A member of a name never declared fails its line the same way.
    EXPECT_EQ(r[4], (Json{{"commande", "ecrans_etat"}, {"erreur", "référence introuvable : $zz.x"}})) << r[4];
    EXPECT_EQ(r[5]["valeur"], r[0]["valeur"]);
    EXPECT_TRUE(s.journal().ends_with("fenetre main\nsortie\n")) << s.journal();
}

// "navigateur": each address opened outside goes, as one argument, to the scripted browser.
TEST(ScenarioProgramme, LeNavigateurRecoitLAdresseTelleQuelle)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto recu = env.temporaire() / "recu.txt";
    const auto navigateur = env.temporaire() / "navigateur.sh";
    test::ecrire_fichier(navigateur, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + recu.string() + "'\n");
    std::filesystem::permissions(navigateur, std::filesystem::perms::owner_all);
    const std::string adresse = "https://www.brenza.com/aide?q=a;b'c$(touch x)&d=\"e f\"";
    ScenarioEssai s(env, "navigateur " + navigateur.string() + "\n" +
                             "appeler main plugin:opener|open_url " + Json{{"url", adresse}}.dump() + "\n" +
                             "quitter 0\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_EQ(appli.fin(120s), 0) << appli.journal();
    const auto r = s.reponses();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Json{{"commande", "plugin:opener|open_url"}, {"valeur", nullptr}})) << r[0];
    // The browser runs on its own: the program does not wait for it to finish.
    ASSERT_TRUE(test::attendre([&] { return std::filesystem::exists(recu); }, 30s));
    EXPECT_EQ(test::lire_fichier(recu), "1|" + adresse + "\n");
}

// A command that quits the application while a call waits: the quit is queued before the call
// that follows the quitting one, or the handler keeps the quitting call unanswered.
TEST(ScenarioSansTete, LaBoucleFinitPendantUnAppel)
{
    struct Cas {
        const char* nom;
        bool garder; // the quitting call is never answered
        int attendues; // answer lines
    } cas[] = {{"appel suivant derrière la sortie", false, 3}, {"appel gardé", true, 2}};
    for (const auto& c : cas) {
        test::EnvironnementIsole env;
        ScenarioEssai s(env, "appeler main* ecrans_etat {}\n"
                             "appeler main* ecrans_regler {}\n"
                             "appeler main* ecrans_etat {}\n");
        const auto fichier = env.temporaire() / "reponses.jsonl";
        auto gardes = std::make_shared<std::vector<cadre::Repondeur>>();
        auto handler = [gardes, garder = c.garder, fichier](cadre::Appel&& a) {
            if (a.requete.commande != "ecrans_regler") {
                a.reponse.valeur(Json{{"ok", true}});
                return true;
            }
            a.appli.quitter(3);
            if (garder) {
                gardes->push_back(std::move(a.reponse));
                return true;
            }
            a.reponse.valeur(nullptr);
            // The script writes this answer and queues its next call behind the quit.
            test::attendre([&] { return test::lignes_fichier(fichier).size() >= 2; }, 20s);
            std::this_thread::sleep_for(300ms);
            return true;
        };
        test::ReglagesEssai r;
        r.constructeur = [handler](cadre::Constructeur& k) { k.gestionnaire_ipc(handler); };
        int code = -1;
        {
            test::AppliEssai essai(std::move(r));
            essai.fenetre("main");
            ASSERT_TRUE(test::attendre([&] { return s.journal().ends_with("sortie\n"); }, 60s)) << c.nom;
            code = essai.finir(0);
        }
        EXPECT_EQ(code, 3) << c.nom;
        const auto l = s.reponses();
        ASSERT_EQ(l.size(), static_cast<std::size_t>(c.attendues)) << c.nom;
        EXPECT_EQ(l[0], (Json{{"commande", "ecrans_etat"}, {"valeur", {{"ok", true}}}})) << c.nom;
        EXPECT_EQ(l.back(), (Json{{"commande", c.garder ? "ecrans_regler" : "ecrans_etat"},
                                  {"erreur", "appel abandonné : le programme s'arrête"}}))
            << c.nom;
    }
}

} // namespace
