// brenza-desktop on the headless backend, fresh home and a real keyring: the main page's
// media-library commands (tasks, dictation, AI summaries, sources, TMDB key, sagas) answer
// through the command table, and their settings reach mediatheque.json.
#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(ProgrammePageMediatheque, CommandesDeLaPagePrincipale)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");

    struct Appel {
        std::string ligne;
        Json attendu;          // the answer's value, when not null
        std::string erreur{};  // the answer's error, when expected
    };
    const std::vector<Appel> appels{
        {R"(mediatheque_tache_suivante {})", nullptr},
        {R"(mediatheque_tache_segments {"id":"x","n":0,"segments":[]})", nullptr, "tâche inconnue"},
        {R"(mediatheque_tache_morceau {"id":"x","n":0})", nullptr, "tâche inconnue"},
        {R"(mediatheque_tache_echec {"id":"x","message":"m"})", nullptr},
        {R"(mediatheque_dictee_rendre {"id":"d1","texte":"bonjour"})", nullptr},
        {R"(mediatheque_dictee_attendre {})", nullptr}, // 25 s without a recording
        {R"(mediatheque_resume_ia_suivant {})", nullptr},
        {R"(mediatheque_resume_ia_rendre {"id":"film:Q1"})", nullptr, "option désactivée"},
        {R"(mediatheque_regler_sources {"resumeIa":true})", nullptr},
        {R"(mediatheque_resume_ia_rendre {"id":"film:Q1"})", nullptr, "titre inconnu"},
        {R"(mediatheque_regler_saga {"corps":{"action":"renommer","cle":"wd:Q42","nom":"Guide"}})", nullptr},
        {R"(mediatheque_regler_saga {"corps":{"action":"Ordre"}})", nullptr, "action inconnue"},
        {R"(mediatheque_tmdb_verifier {})", {{"ok", false}, {"raison", "absente"}}},
        {R"(mediatheque_tmdb_enregistrer {"cle":"'court'"})", {{"ok", false}, {"raison", "forme"}}},
        {R"(mediatheque_tmdb_effacer {})", nullptr},
    };
    std::string scenario;
    for (const auto& a : appels)
        scenario += "appeler main " + a.ligne + "\n";
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);

    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "journal.txt");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= appels.size(); }, 150s))
        << appli.journal();
    const auto l = test::lignes_fichier(reponses);
    for (std::size_t i = 0; i < appels.size(); ++i) {
        const auto j = Json::parse(l[i]);
        if (!appels[i].erreur.empty()) {
            EXPECT_EQ(j.value("erreur", std::string()), appels[i].erreur) << l[i];
        } else {
            ASSERT_FALSE(j.contains("erreur")) << l[i];
            if (!appels[i].attendu.is_null()) {
                EXPECT_EQ(j["valeur"], appels[i].attendu) << l[i];
            }
        }
    }
    EXPECT_EQ(Json::parse(l[0])["valeur"], nullptr);
    EXPECT_EQ(Json::parse(l[5])["valeur"], nullptr);
    EXPECT_EQ(Json::parse(l[8])["valeur"]["sourcesLocales"]["resumeIa"], true) << l[8];
    EXPECT_TRUE(Json::parse(l[10])["valeur"].contains("sagas")) << l[10];
    EXPECT_TRUE(Json::parse(l[14])["valeur"].contains("sourcesLocales")) << l[14];

    // The settings went to the library's file.
    std::string reglage;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(env.home(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == "mediatheque.json")
            reglage = test::lire_fichier(it->path());
    EXPECT_NE(reglage.find("\"resume_ia\":true"), std::string::npos) << reglage;
    EXPECT_NE(reglage.find("\"wd:Q42\":\"Guide\""), std::string::npos) << reglage;
}
