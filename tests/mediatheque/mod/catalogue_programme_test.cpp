// brenza-desktop on the headless backend over a library made with ffmpeg, driven as its main
// window: copies of one title that name different works stay apart, and a correction set
// back to "auto" is undone in the catalogue, beside the video and after a restart.
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

void video(const fs::path& f, int secondes)
{
    fs::create_directories(f.parent_path());
    const std::string commande = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t " +
                                 std::to_string(secondes) + " -c:v libx264 -pix_fmt yuv420p '" + f.string() + "'";
    ASSERT_EQ(std::system(commande.c_str()), 0);
}

// Runs the program with the scenario until it quits by itself; the answers, one JSON each.
std::vector<Json> derouler(test::EnvironnementIsole& env, const std::string& scenario, std::size_t attendues,
                           const std::string& nom)
{
    const auto reponses = env.temporaire() / (nom + ".jsonl");
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / (nom + "-journal.txt"));
    EXPECT_TRUE(appli.lance());
    const bool fini = test::attendre([&] { return test::lignes_fichier(reponses).size() >= attendues; }, 200s);
    EXPECT_TRUE(fini) << nom << "\n" << appli.journal();
    std::vector<Json> r;
    for (const auto& l : test::lignes_fichier(reponses))
        r.push_back(Json::parse(l, nullptr, false));
    EXPECT_TRUE(appli.fin(30s).has_value()) << nom;
    return r;
}

std::vector<std::string> titres(const Json& reponse)
{
    std::vector<std::string> t;
    for (const auto& f : reponse.value("valeur", Json::object()).value("films", Json::array()))
        t.push_back(f.value("titre", std::string()));
    std::sort(t.begin(), t.end());
    return t;
}

const std::string PARTAGER = "appeler main ecrans_ajouter_dossier {}\n"
                             "appeler main ecrans_regler {\"actif\":true}\n"
                             "appeler main mediatheque_rescanner {}\n";

} // namespace

TEST(ProgrammeCatalogue, DeuxOeuvresDeMemeTitreNeSeFondentJamais)
{
    // Wikidata Q1 and Q2 both "Dune (2021)" by their .nfo, and a third copy with no id between
    // them: two films, however the copies come.
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto films = env.home() / "Films";
    const std::pair<const char*, const char*> copies[] = {{"A", "Q1"}, {"B", nullptr}, {"C", "Q2"}};
    int secondes = 2;
    for (const auto& [dossier, wikidata] : copies) {
        video(films / dossier / "Dune (2021).mkv", secondes++);
        if (wikidata)
            std::ofstream(films / dossier / "Dune (2021).nfo")
                << "<movie><title>Dune</title><year>2021</year><uniqueid type=\"wikidata\">" << wikidata
                << "</uniqueid></movie>\n";
    }
    const auto l = derouler(env,
                            "dossier-choisi " + films.string() + "\n" + PARTAGER +
                                "jusqu-a \"films\":2 main mediatheque_etat {}\n"
                                "appeler main mediatheque_reperes {}\n"
                                "quitter 0\n",
                            5, "dune");
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[3].value("valeur", Json::object()).value("films", 0), 2) << l[3];
    EXPECT_EQ(titres(l[4]), (std::vector<std::string>{"Dune", "Dune"})) << l[4];
}

TEST(ProgrammeCatalogue, AutoApresUneCorrectionRendLeTitreIdentifieMemeApresRedemarrage)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1"); // identification: the file's name
    const auto films = env.home() / "Films";
    video(films / "Heat (1995).mkv", 2);
    const auto nfo = films / "Heat (1995).nfo";

    const std::string corriger = "appeler main mediatheque_corriger {\"corps\":{\"media\":\"$r.films.0.media\",";
    const auto l = derouler(env,
                            "dossier-choisi " + films.string() + "\n" + PARTAGER +
                                "jusqu-a \"films\":1 main mediatheque_etat {}\n"
                                "jusqu-a \"media\":\" main mediatheque_reperes {} -> r\n" +
                                corriger + "\"genre\":\"film\",\"titre\":\"Autre titre\",\"annee\":2001}}\n" +
                                "appeler main mediatheque_reperes {}\n" + corriger +
                                "\"genre\":\"auto\"}}\n"
                                "appeler main mediatheque_reperes {}\n"
                                "quitter 0\n",
                            9, "corriger");
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(titres(l[4]), std::vector<std::string>{"Heat"}) << l[4];
    EXPECT_FALSE(l[5].contains("erreur")) << l[5];
    EXPECT_EQ(titres(l[6]), std::vector<std::string>{"Autre titre"}) << l[6];
    EXPECT_FALSE(l[7].contains("erreur")) << l[7];
    EXPECT_EQ(titres(l[8]), std::vector<std::string>{"Heat"}) << l[8];
    // Nothing identified: the .nfo the correction wrote went with it.
    EXPECT_FALSE(fs::exists(nfo)) << test::lire_fichier(nfo);

    // Restarted: the identified title still.
    const auto apres = derouler(env,
                                "jusqu-a \"films\":1 main mediatheque_etat {}\n"
                                "appeler main mediatheque_reperes {}\n"
                                "quitter 0\n",
                                2, "redemarrage");
    ASSERT_EQ(apres.size(), 2u);
    EXPECT_EQ(titres(apres[1]), std::vector<std::string>{"Heat"}) << apres[1];
}
