// The real brenza-desktop, headless, answering the PC-folder commands as its main page calls
// them: the first start shows the user's folders inactive, the page turns Documents on,
// lists, reads, notes a copy and opens a PDF; after the file changes, a second run of the
// program shows the copy as changed. Names that are not UTF-8 are listed and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Runs the program with these main-window calls; their answers, one per call.
std::vector<json> executer_scenario(test::EnvironnementIsole& env, const std::vector<std::string>& appels,
                                    const std::string& nom)
{
    const auto reponses = env.temporaire() / (nom + "-reponses.jsonl");
    const auto journal = env.temporaire() / (nom + "-journal.txt");
    std::string scenario;
    for (const auto& a : appels)
        scenario += "appeler main " + a + "\n";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::Lancement appli({test::programme_brenza().string()}, journal);
    EXPECT_TRUE(appli.lance());
    test::attendre([&] { return test::lignes_fichier(reponses).size() >= appels.size(); }, 90s);
    std::vector<json> r;
    for (const auto& l : test::lignes_fichier(reponses))
        r.push_back(json::parse(l));
    EXPECT_EQ(r.size(), appels.size()) << test::lire_fichier(journal);
    r.resize(appels.size());
    return r;
}

TEST(ProgrammeDossiersPc, LaPagePrincipaleParcourtLitEtNoteUneCopie)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto docs = env.home() / "Documents";
    fs::create_directories(env.home() / "Downloads");
    for (int i = 0; i < 3001; ++i)
        test::ecrire_fichier(docs / "plein" / ("f" + std::to_string(i)), "");
    test::ecrire_fichier(docs / "rapport.txt", "version 1");
    test::ecrire_fichier(docs / "doc.pdf", "%PDF-1.4\n%%EOF\n");

    auto r = executer_scenario(env,
                               {"mfpc_etat {}",
                                R"(mfpc_enregistrer_reglages {"actifs":["documents"],"retires":[],"sousDossiers":true})",
                                R"(mfpc_lister {"id":"documents","rel":"plein"})",
                                R"(mfpc_lire {"id":"documents","rel":"rapport.txt"})",
                                R"(mfpc_noter_copie {"id":"documents","rel":"rapport.txt","cloud":"nuage","masque":false})",
                                R"(mfpc_lister {"id":"documents","rel":""})",
                                R"(mfpc_ouvrir {"id":"documents","rel":"doc.pdf"})"},
                               "premier");
    for (const auto& l : r)
        EXPECT_FALSE(l.contains("erreur")) << l.dump();
    const json etat = r[0]["valeur"];
    ASSERT_EQ(etat["dossiers"].size(), 2u) << etat.dump();
    for (const auto& d : etat["dossiers"])
        EXPECT_EQ(d["actif"], false) << d.dump();
    EXPECT_EQ(r[1]["valeur"]["dossiers"][0]["nb"], 3003) << r[1].dump();
    EXPECT_EQ(r[2]["valeur"]["entrees"].size(), 3000u);
    EXPECT_EQ(r[2]["valeur"]["tronque"], true);
    const json niveau = r[5]["valeur"]["entrees"];
    ASSERT_EQ(niveau.size(), 3u) << niveau.dump();
    EXPECT_EQ(niveau[0]["nom"], "plein");
    EXPECT_EQ(niveau[2]["nom"], "rapport.txt");
    EXPECT_EQ(niveau[2]["copie"]["change"], false);
    EXPECT_EQ(niveau[2]["copie"]["cloud"], "nuage");

    test::ecrire_fichier(docs / "rapport.txt", "version 2, plus longue");
    r = executer_scenario(env, {R"(mfpc_lister {"id":"documents","rel":""})"}, "second");
    EXPECT_EQ(r[0]["valeur"]["entrees"][2]["copie"]["change"], true) << r[0].dump();
}

// Names that are not UTF-8 (a Latin-1 è or é, common on disks filled by older systems): two
// names that differ in one such byte list apart, in the form that gives the bytes back, and
// each listed text reads its own file and lists its own folder.
TEST(ProgrammeDossiersPc, DesNomsLatin1SeListentAPartEtSeLisent)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto docs = env.home() / "Documents";
    fs::create_directories(env.home() / "Downloads");
    const std::map<std::string, std::string> contenus{{"Fr\xE8re.txt", "contenu en e grave"},
                                                      {"Fr\xE9re.txt", "contenu en e aigu, plus long"}};
    for (const auto& [nom, contenu] : contenus)
        test::ecrire_fichier(docs / nom, contenu);
    test::ecrire_fichier(docs / "\xC9t\xE9" / "note.txt", "dans le dossier");
    const std::string ete = coquille::texte_de_nom("\xC9t\xE9");

    auto r = executer_scenario(env,
                               {R"(mfpc_enregistrer_reglages {"actifs":["documents"],"retires":[],"sousDossiers":true})",
                                R"(mfpc_lister {"id":"documents","rel":""} -> l)",
                                R"(mfpc_lire {"id":"documents","rel":"$l.entrees.0.rel"})",
                                R"(mfpc_lire {"id":"documents","rel":"$l.entrees.1.rel"})",
                                R"(mfpc_lire {"id":"documents","rel":"$l.entrees.2.rel"})",
                                R"(mfpc_lister {"id":"documents","rel":")" + ete + R"("})",
                                R"(mfpc_lire {"id":"documents","rel":")" + ete + R"(/note.txt"})",
                                R"(mfpc_tout {"id":"documents"})"},
                               "latin");
    const auto octets = [](const json& reponse) {
        const json& v = reponse.contains("valeur") ? reponse["valeur"] : reponse;
        auto b = v.is_object() && v.contains("octets") ? coquille::base64_decoder(v["octets"].get<std::string>())
                                                       : std::nullopt;
        return b ? std::string(b->begin(), b->end()) : std::string();
    };
    const json niveau = r[1]["valeur"]["entrees"];
    ASSERT_EQ(niveau.size(), 3u) << niveau.dump();
    std::set<std::string> rels;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto rel = niveau[i]["rel"].get<std::string>();
        EXPECT_EQ(niveau[i]["nom"], rel);
        rels.insert(rel);
        const auto nom = coquille::nom_de_texte(rel);
        if (nom == "\xC9t\xE9")
            continue;
        ASSERT_TRUE(contenus.contains(nom)) << rel;
        EXPECT_EQ(octets(r[2 + i]), contenus.at(nom)) << rel << " : " << r[2 + i].dump();
    }
    EXPECT_EQ(rels.size(), 3u) << niveau.dump();
    EXPECT_TRUE(rels.contains(ete)) << niveau.dump();
    ASSERT_EQ(r[5]["valeur"]["entrees"].size(), 1u) << r[5].dump();
    EXPECT_EQ(r[5]["valeur"]["entrees"][0]["rel"], ete + "/note.txt");
    EXPECT_EQ(octets(r[6]), "dans le dossier") << r[6].dump();
    std::vector<std::string> tous;
    for (const auto& e : r[7]["valeur"]["entrees"])
        tous.push_back(e["rel"].get<std::string>());
    std::sort(tous.begin(), tous.end());
    std::vector<std::string> attendus{coquille::texte_de_nom("Fr\xE8re.txt"), coquille::texte_de_nom("Fr\xE9re.txt"),
                                      ete + "/note.txt"};
    std::sort(attendus.begin(), attendus.end());
    EXPECT_EQ(tous, attendus) << r[7].dump();
}

// Names that hold a backslash, a colon, a line break or a tab, and one of 255 bytes: each is
// an ordinary name on this system, listed and read to its own bytes; ".." and a link that
// leads out are still refused.
TEST(ProgrammeDossiersPc, NomsAvecBarreDeuxPointsEtSautsDeLigneSeLisent)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto docs = env.home() / "Documents";
    fs::create_directories(env.home() / "Downloads");
    const std::map<std::string, std::string> contenus{
        {"Back\\slash.txt", "barre oblique inverse"},
        {"R\u00e9union 10:30.txt", "deux-points"},
        {"Saut\nde ligne.txt", "saut de ligne"},
        {"Tab\tulation.txt", "tabulation"},
        {std::string(251, 'n') + ".txt", "nom de 255 octets"}};
    for (const auto& [nom, contenu] : contenus)
        test::ecrire_fichier(docs / nom, contenu);
    test::ecrire_fichier(env.home() / "secret.txt", "secret");
    fs::create_symlink(env.home() / "secret.txt", docs / "lien.txt");

    std::vector<std::string> appels{R"(mfpc_enregistrer_reglages {"actifs":["documents"],"retires":[],"sousDossiers":true})",
                                    R"(mfpc_lister {"id":"documents","rel":""} -> l)"};
    for (std::size_t i = 0; i < contenus.size(); ++i)
        appels.push_back(R"(mfpc_lire {"id":"documents","rel":"$l.entrees.)" + std::to_string(i) + R"(.rel"})");
    for (const char* refuse : {"../secret.txt", "lien.txt", "./Tab\\tulation.txt"})
        appels.push_back(R"(mfpc_lire {"id":"documents","rel":")" + std::string(refuse) + R"("})");
    auto r = executer_scenario(env, appels, "noms");
    const auto octets = [](const json& reponse) {
        const json& v = reponse.contains("valeur") ? reponse["valeur"] : reponse;
        auto b = v.is_object() && v.contains("octets") ? coquille::base64_decoder(v["octets"].get<std::string>())
                                                       : std::nullopt;
        return b ? std::string(b->begin(), b->end()) : std::string();
    };
    const json niveau = r[1]["valeur"]["entrees"];
    ASSERT_EQ(niveau.size(), contenus.size()) << niveau.dump();
    std::set<std::string> vus;
    for (std::size_t i = 0; i < contenus.size(); ++i) {
        const auto rel = niveau[i]["rel"].get<std::string>();
        ASSERT_TRUE(contenus.contains(rel)) << rel;
        vus.insert(rel);
        EXPECT_EQ(octets(r[2 + i]), contenus.at(rel)) << rel << " : " << r[2 + i].dump();
    }
    EXPECT_EQ(vus.size(), contenus.size());
    for (std::size_t i = 2 + contenus.size(); i < r.size(); ++i) {
        EXPECT_EQ(r[i].value("erreur", ""), "interdit") << appels[i] << " : " << r[i].dump();
        EXPECT_EQ(octets(r[i]), "") << appels[i];
    }
}

} // namespace
