// The tool runner with /bin/sh children: limits, caps, texts, slots.
#include "outils_media/execution.hpp"

#include "support/environnement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>
#include <vector>

using namespace zizuze::outils_media;
using testing::AnyOf;
using testing::HasSubstr;
using testing::StartsWith;
namespace fs = std::filesystem;
namespace test = zizuze::test;

namespace {

Commande sh(const std::string& script) { return Commande("/bin/sh", {"-c", script}); }

double secondes_depuis(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

TEST(Execution, TableDesIssues)
{
    struct Cas {
        const char* nom;
        std::string script;
        std::uint64_t limite;
        bool reussi;
        std::string erreur;        // exact answer when it fails
        std::size_t sortie = 0;    // stdout size when it succeeds
        std::size_t erreurs = 0;   // kept stderr size
    } cas[] = {
        {"64 Mio pile", "head -c 67108864 /dev/zero", 60, true, "", 67108864, 0},
        {"1 Mio d'erreurs", "head -c 1048576 /dev/zero | tr '\\0' e >&2", 60, true, "", 0, 65536},
        {"les deux flux a la fois", "head -c 5000000 /dev/zero | tr '\\0' e >&2 & head -c 5000000 /dev/zero; wait", 60, true, "",
         5000000, 65536},
        {"code 1 puis lignes vides", "printf 'bruit\\n  \\t le dernier mot \\r\\n\\n   \\n\\n' >&2; exit 1", 60, false,
         "échec (exit status: 1) : le dernier mot"},
        {"code 1 muet", "exit 1", 60, false, "échec (exit status: 1) : "},
        {"code 3 sans fin de ligne", "printf 'un\\ndeux' >&2; exit 3", 60, false, "échec (exit status: 3) : deux"},
        {"tue par un signal", "echo avant >&2; kill -9 $$", 60, false, "échec (signal: 9 (SIGKILL)) : avant"},
    };
    for (const auto& c : cas) {
        auto r = outil_executer(sh(c.script), c.limite);
        if (c.reussi) {
            ASSERT_TRUE(r) << c.nom << " : " << r.error();
            EXPECT_EQ(r->sortie.size(), c.sortie) << c.nom;
            EXPECT_EQ(r->erreurs.size(), c.erreurs) << c.nom;
        } else {
            ASSERT_FALSE(r) << c.nom;
            EXPECT_EQ(r.error(), c.erreur) << c.nom;
        }
    }
}

TEST(Execution, UnOctetDePlusQue64MioEstRefuse)
{
    // Refused while it writes (the child is stopped), or once it has ended: both refuse.
    auto r = outil_executer(sh("head -c 67108865 /dev/zero"), 60);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), AnyOf("sortie de plus de 64 Mo : fichier refusé", "sortie trop grosse"));
    // A child that keeps writing is stopped at the cap instead of filling memory.
    auto sans_fin = outil_executer(sh("exec cat /dev/zero"), 60);
    ASSERT_FALSE(sans_fin);
    EXPECT_EQ(sans_fin.error(), "sortie de plus de 64 Mo : fichier refusé");
}

TEST(Execution, LimiteDeTempsTueLEnfantEtSesEnfants)
{
    test::DossierTemporaire d;
    const fs::path temoin = d / "temoin";
    const auto debut = std::chrono::steady_clock::now();
    // The shell waits for a sleep of its own: the whole group must go, or the pipes would
    // stay open and the grandchild would write the witness later.
    auto r = outil_executer(sh("(sleep 3; touch '" + temoin.string() + "') & sleep 30; wait"), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "trop long (plus de 1 s)");
    const double duree = secondes_depuis(debut);
    EXPECT_GE(duree, 1.0);
    EXPECT_LT(duree, 10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_FALSE(fs::exists(temoin));
}

TEST(Execution, ProgrammeAbsentEtPlaceRendue)
{
    for (int i = 0; i < 4; ++i) {
        auto r = outil_executer(Commande("/nulle/part/ffmpeg"), 5);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "lancement impossible : No such file or directory (os error 2)");
    }
    auto nu = outil_executer(Commande("zizuze-outil-qui-n-existe-pas"), 5);
    ASSERT_FALSE(nu);
    EXPECT_THAT(nu.error(), StartsWith("lancement impossible : "));
    // Slots were all given back: three runs at once still start.
    std::vector<std::future<bool>> f;
    for (int i = 0; i < 3; ++i)
        f.push_back(std::async(std::launch::async, [] { return outil_executer(sh("sleep 0.2"), 5).has_value(); }));
    for (auto& x : f)
        EXPECT_TRUE(x.get());
}

TEST(Execution, QuatreAppelantsPourTroisPlaces)
{
    test::DossierTemporaire d;
    // Each child counts the children running beside it when it starts.
    const std::string script = "touch '" + d.chemin().string() + "/'$$; ls '" + d.chemin().string() +
                               "' | wc -l; sleep 1; rm '" + d.chemin().string() + "/'$$";
    const auto debut = std::chrono::steady_clock::now();
    std::vector<std::future<std::expected<std::string, std::string>>> f;
    for (int i = 0; i < 4; ++i)
        f.push_back(std::async(std::launch::async, [&] { return outil_sortie(sh(script), 30); }));
    for (auto& x : f) {
        auto r = x.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_LE(std::stoi(*r), 3);
    }
    // The fourth had to wait for one of the first three.
    EXPECT_GE(secondes_depuis(debut), 2.0);
}

TEST(Execution, OccupeSansPlaceDansLeDelai)
{
    test::DossierTemporaire d;
    detail::essai_attente_place(std::chrono::milliseconds(300));
    std::vector<std::future<bool>> f;
    for (int i = 0; i < 3; ++i)
        f.push_back(std::async(std::launch::async, [] { return outil_executer(sh("sleep 2"), 30).has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const fs::path temoin = d / "lance";
    auto r = outil_executer(sh("touch '" + temoin.string() + "'"), 30);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ffmpeg occupé, réessaie plus tard");
    EXPECT_FALSE(fs::exists(temoin));
    for (auto& x : f)
        EXPECT_TRUE(x.get());
    detail::essai_attente_place(std::chrono::seconds(120));
}

TEST(Execution, EnvironnementDossierEtEntreeVide)
{
    test::DossierTemporaire d;
    Commande c = sh("pwd; echo \"$ZZ_ESSAI\"; cat; echo fin");
    c.dossier = d.chemin();
    c.environnement = {{"ZZ_ESSAI", "valeur"}};
    // The largest limit is no limit, not an overflow that ends the child at once.
    auto r = outil_sortie(std::move(c), UINT64_MAX);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, fs::canonical(d.chemin()).string() + "\nvaleur\nfin\n");
}

TEST(Execution, DerniereLigne)
{
    const std::string longue(300, 'x');
    struct Cas {
        std::string erreurs;
        std::string attendu;
    } cas[] = {
        {"", ""},
        {"\n \n\t\n", ""},
        {"a\r\nb\r\n\r\n", "b"},
        {"\xC2\xA0 texte\xE2\x80\x83\n", "texte"},                 // Unicode blanks trimmed
        {"caf\xE9 cass\xE9\n", "caf\xEF\xBF\xBD cass\xEF\xBF\xBD"}, // invalid UTF-8 replaced
        {longue, std::string(200, 'x')},
        {std::string(199, 'y') + "\xC3\xA9\xC3\xA9", std::string(199, 'y') + "\xC3\xA9"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(detail::derniere_ligne(c.erreurs), c.attendu) << c.erreurs;
}

TEST(Execution, ListesBlanches)
{
    Commande c("ffprobe", {"-v", "error"});
    ffmpeg_listes_blanches(c, "ass");
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"-v", "error", "-protocol_whitelist", "file", "-format_whitelist", "ass"}));
}
