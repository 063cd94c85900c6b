// The recent documents: what enters the file, its order and bound, strict reading, the
// page's view and the fingerprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "hors_ligne/etat.hpp"
#include "hors_ligne/recents.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::hors_ligne;
namespace fs = std::filesystem;

namespace {

fs::path fichier(const test::EnvironnementIsole& env)
{
    return env.donnees() / "com.brenza.desktop" / "recents-documents.json";
}

std::vector<std::string> chemins(const std::vector<RecentDisque>& l)
{
    std::vector<std::string> r;
    for (const auto& e : l)
        r.push_back(e.chemin);
    return r;
}

} // namespace

TEST(Recents, SeulesLesSortesBureautiquesEntrent)
{
    test::EnvironnementIsole env;
    HorsLigne etat;
    retenir_recent(etat, env.home() / "photo.png");
    retenir_recent(etat, env.home() / "sans_extension");
    EXPECT_FALSE(fs::exists(fichier(env)));

    retenir_recent(etat, env.home() / "Rapport.DOCX");
    auto l = hors_ligne_lire_recents();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].chemin, (env.home() / "Rapport.DOCX").string());
    EXPECT_GT(l[0].date, 1700000000000u);
    // One compact array, keys in their order, private to the user.
    auto texte = test::lire_fichier(fichier(env));
    EXPECT_EQ(texte.rfind("[{\"chemin\":", 0), 0u) << texte;
    EXPECT_EQ(texte.find(' '), std::string::npos);
    EXPECT_EQ(fs::status(fichier(env)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Recents, UnFichierUneFoisEnTeteEtVingtAuPlus)
{
    test::EnvironnementIsole env;
    HorsLigne etat;
    auto a = env.home() / "a.txt";
    test::ecrire_fichier(a, "a");
    retenir_recent(etat, a);
    auto premiere = hors_ligne_lire_recents().front().date;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    retenir_recent(etat, env.home() / "b.xlsx");
    retenir_recent(etat, a);
    auto l = hors_ligne_lire_recents();
    ASSERT_EQ(chemins(l), (std::vector<std::string>{a.string(), (env.home() / "b.xlsx").string()}));
    EXPECT_GT(l[0].date, premiere);

    // Through a link and through its own path: one entry, under the path given last.
    fs::create_symlink(a, env.home() / "lien.txt");
    retenir_recent(etat, env.home() / "lien.txt");
    EXPECT_EQ(chemins(hors_ligne_lire_recents()),
              (std::vector<std::string>{(env.home() / "lien.txt").string(), (env.home() / "b.xlsx").string()}));

    for (int i = 0; i < 21; ++i)
        retenir_recent(etat, env.home() / ("d" + std::to_string(i) + ".csv"));
    l = hors_ligne_lire_recents();
    ASSERT_EQ(l.size(), RECENTS_MAX);
    EXPECT_EQ(l.front().chemin, (env.home() / "d20.csv").string());
    EXPECT_EQ(l.back().chemin, (env.home() / "d1.csv").string());
}

TEST(Recents, LectureStricte)
{
    struct Cas {
        const char* texte;
        std::size_t attendus;
    };
    const Cas cas[] = {
        {R"([{"chemin":"/a.txt","date":1}])", 1},
        {R"( [{"date":2,"chemin":"/a.txt","autre":[1,{"x":2}]}, ["/b.docx", 3]] )", 2},
        {R"([{"chemin":"/a.txt","date":"1"}])", 0},              // date as text
        {R"([{"chemin":"/a.txt","date":-1}])", 0},
        {R"([{"chemin":"/a.txt","date":1.5}])", 0},
        {R"([{"chemin":"/a.txt"}])", 0},                          // missing key
        {R"([{"chemin":"/a.txt","date":1,"date":2}])", 0},        // repeated key
        {R"([{"chemin":"/a.txt","date":1}] x)", 0},               // text after the array
        {R"({"chemin":"/a.txt","date":1})", 0},                   // not an array
        {R"([["/a.txt"]])", 0},
        {R"([{"chemin":"/a.txt","date":1}, 3])", 0},              // nothing salvaged
        {"", 0},
        {"[]", 0},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_recents_texte(c.texte).size(), c.attendus) << c.texte;
    auto l = lire_recents_texte(R"([["/b.docx", 3]])");
    EXPECT_EQ(l.front(), (RecentDisque{"/b.docx", 3}));

    // A malformed file is replaced by a list of the next document alone.
    test::EnvironnementIsole env;
    HorsLigne etat;
    test::ecrire_fichier(fichier(env), R"([{"chemin":"/a.txt","date":"1"}])");
    retenir_recent(etat, "/ailleurs/n.pptx");
    EXPECT_EQ(chemins(hors_ligne_lire_recents()), (std::vector<std::string>{"/ailleurs/n.pptx"}));
}

TEST(Recents, VueDeLaPage)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire ailleurs("zizuze-volume");
    std::vector<RecentDisque> liste;
    std::vector<fs::path> p = {env.home() / "un.docx",
                               env.home() / "parti.docx",
                               env.home() / "Documents" / "Lettres" / "trois.TXT",
                               ailleurs / "quatre.xlsx",
                               env.home() / "cinq.pptx",
                               env.home() / "six.csv",
                               env.home() / "sept.txt",
                               env.home() / "huit.txt"};
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i != 1)
            test::ecrire_fichier(p[i], "x");
        liste.push_back({p[i].string(), 1000 + i});
    }
    // A folder named like a document and a picture are never shown.
    fs::create_directories(env.home() / "dossier.docx");
    liste.insert(liste.begin(), {(env.home() / "dossier.docx").string(), 1});

    auto vue = nlohmann::json::parse(vue_recents(liste, env.home()));
    ASSERT_EQ(vue.size(), RECENTS_VUS_MAX) << vue.dump();
    std::vector<std::string> noms;
    for (const auto& v : vue)
        noms.push_back(v["nom"]);
    EXPECT_EQ(noms, (std::vector<std::string>{"un.docx", "trois.TXT", "quatre.xlsx", "cinq.pptx", "six.csv"}));
    EXPECT_EQ(vue[0]["dossier"], "~");
    EXPECT_EQ(vue[1]["dossier"], "~/Documents/Lettres");
    EXPECT_EQ(vue[1]["ext"], "txt");
    EXPECT_EQ(vue[2]["dossier"], ailleurs.chemin().string());
    EXPECT_EQ(vue[0]["date"], 1000);
    EXPECT_EQ(vue[0]["id"], empreinte_sha256_courte(p[0].string()));
    // The keys come in the page's order.
    auto texte = vue_recents(liste, env.home());
    EXPECT_EQ(texte.rfind("[{\"id\":", 0), 0u);
    EXPECT_LT(texte.find("\"nom\""), texte.find("\"dossier\""));
    EXPECT_LT(texte.find("\"dossier\""), texte.find("\"date\""));
    EXPECT_LT(texte.find("\"date\""), texte.find("\"ext\""));
    // Without a home folder, folders are shown in full.
    auto sans = nlohmann::json::parse(vue_recents(liste, std::nullopt));
    EXPECT_EQ(sans[0]["dossier"], env.home().string());
}

TEST(Recents, Empreinte)
{
    // SHA-256("abc") begins ba7816bf 8f01cfea 414140de.
    EXPECT_EQ(empreinte_sha256_courte("abc"), "ba7816bf8f01cfea414140de");
    auto e = empreinte_sha256_courte("/home/moi/Rapport.docx");
    EXPECT_EQ(e, empreinte_sha256_courte("/home/moi/Rapport.docx"));
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(e.find_first_not_of("0123456789abcdef"), std::string::npos);
}
