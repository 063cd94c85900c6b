// The real brenza-desktop on the headless backend: the task-finishing command is wired, runs
// from the main window and answers the step's own error for a task it does not hold.
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(ProgrammeSousTitres, FinirUneTacheInconnue)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "appeler main mediatheque_tache_finir {\"id\":\"" + std::string(32, 'a') + "\"}\n"
                "appeler main mediatheque_tache_finir {}\n");
    test::Lancement programme({test::programme_brenza().string()}, env.temporaire() / "journal.txt");
    ASSERT_TRUE(programme.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 2; }, 90s)) << programme.journal();
    const auto l = test::lignes_fichier(reponses);
    EXPECT_EQ(Json::parse(l[0]).value("erreur", std::string()), "tâche inconnue") << l[0];
    EXPECT_FALSE(Json::parse(l[1]).value("erreur", std::string()).empty()) << l[1];
}
