// The montage working copy: made by ffmpeg, published whole by rename, and nothing left
// behind when ffmpeg fails or the window closes.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "essai_lecteur.hpp"
#include "lecteur/montage.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Top-level box types of an MP4, in order.
std::vector<std::string> boites(const fs::path& f)
{
    std::ifstream in(f, std::ios::binary);
    std::vector<std::string> types;
    while (in) {
        unsigned char t[8];
        if (!in.read(reinterpret_cast<char*>(t), 8))
            break;
        std::uint64_t taille = (std::uint64_t{t[0]} << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
        types.emplace_back(reinterpret_cast<char*>(t + 4), 4);
        std::uint64_t entete = 8;
        if (taille == 1) {
            unsigned char g[8];
            in.read(reinterpret_cast<char*>(g), 8);
            taille = 0;
            for (auto b : g)
                taille = (taille << 8) | b;
            entete = 16;
        }
        if (taille < entete)
            break;
        in.seekg(static_cast<std::streamoff>(taille - entete), std::ios::cur);
    }
    return types;
}

std::vector<fs::path> contenu(const fs::path& d)
{
    std::vector<fs::path> v;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(d, ec))
        v.push_back(e.path());
    return v;
}

} // namespace

TEST(Montage, CopiePreteEtLisible)
{
    test::EnvironnementIsole env;
    auto l = test::lecteur_essai(env);
    const auto src = env.home() / "large.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=4000x200:d=4:r=25", "-f", "lavfi", "-i",
                  "sine=d=4,aformat=channel_layouts=5.1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3",
                  src.string()});
    auto r = montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->etat, "en_cours");
    EXPECT_EQ(r->progression, 0);
    int derniere = 0;
    ASSERT_TRUE(test::attendre(
        [&] {
            auto e = montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte());
            if (!e || e->etat == "erreur")
                return true;
            if (e->etat == "en_cours") {
                EXPECT_LE(e->progression, 99);
                EXPECT_GE(e->progression, derniere);
                derniere = e->progression;
            }
            return e->etat == "pret";
        },
        120s));
    auto fin = montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(fin);
    ASSERT_EQ(fin->etat, "pret") << fin->message;
    EXPECT_EQ(fin->progression, 100);

    auto copie = montage_pret(*l, "1");
    ASSERT_TRUE(copie);
    EXPECT_EQ(copie->parent_path(), env.donnees() / "com.brenza.desktop" / "lecture" / "montage");
    EXPECT_EQ(fs::status(copie->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(contenu(copie->parent_path()), std::vector<fs::path>{*copie}); // no partial copy left

    auto j = json::parse(test::sonde_json(*copie));
    ASSERT_EQ(j["streams"].size(), 2u) << j.dump();
    EXPECT_EQ(j["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(j["streams"][0]["width"], 3840);
    EXPECT_EQ(j["streams"][0]["height"], 192);
    EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
    EXPECT_EQ(j["streams"][1]["channels"], 2);
    auto b = boites(*copie);
    auto moov = std::find(b.begin(), b.end(), "moov");
    auto mdat = std::find(b.begin(), b.end(), "mdat");
    ASSERT_NE(moov, b.end());
    ASSERT_NE(mdat, b.end());
    EXPECT_LT(moov, mdat);

    // The window closes: the copy goes.
    lecteur_fenetre_fermee(*l, "1");
    EXPECT_FALSE(fs::exists(*copie));
    EXPECT_FALSE(montage_pret(*l, "1"));
}

TEST(Montage, EchecSansRienDeMoitieEcrit)
{
    test::EnvironnementIsole env;
    auto l = test::lecteur_essai(env);
    const auto src = env.home() / "muet.mp4";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=60:r=25", "-c:v", "libx264", "-preset", "ultrafast",
                  src.string()});
    // A montage started by an earlier run is swept away at the first one.
    fs::create_directories(env.donnees() / "com.brenza.desktop" / "lecture" / "montage");
    test::ecrire_fichier(env.donnees() / "com.brenza.desktop" / "lecture" / "montage" / "vieux.part.mp4", "x");
    // A slow encode, killed from outside.
    test::outils_remplacants(env, "lent",
                             "a=(); for x in \"$@\"; do [ \"$x\" = -i ] && a+=(-re); a+=(\"$x\"); done\n"
                             "exec /usr/bin/ffmpeg \"${a[@]}\"");
    auto r = montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(r) << r.error();
    const auto dossier = env.donnees() / "com.brenza.desktop" / "lecture" / "montage";
    EXPECT_FALSE(fs::exists(dossier / "vieux.part.mp4"));
    pid_t pid = -1;
    fs::path copie;
    {
        auto g = l->montages.verrouiller();
        ASSERT_TRUE(g->at("1")->processus);
        pid = g->at("1")->processus->pid();
        copie = g->at("1")->chemin;
    }
    ASSERT_TRUE(test::attendre([&] { return fs::exists(chemin_partiel(copie)); }, 20s));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::attendre([&] { return montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte())->etat == "erreur"; }, 20s));
    auto e = montage_preparer(*l, "1", src, test::cadre_fenetre_ouverte());
    EXPECT_EQ(e->message, "conversion interrompue (signal: 9 (SIGKILL))");
    EXPECT_TRUE(contenu(dossier).empty());
    EXPECT_FALSE(montage_pret(*l, "1"));

    // A window closed during its copy: ffmpeg stops and its partial copy goes.
    auto d = montage_preparer(*l, "2", src, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(d) << d.error();
    ASSERT_TRUE(test::attendre([&] { return !contenu(dossier).empty(); }, 20s));
    lecteur_fenetre_fermee(*l, "2");
    EXPECT_TRUE(contenu(dossier).empty());

    // Argument rows of a source without audio.
    auto a = montage_arguments(src, false, "libx264", "/w/x.part.mp4");
    EXPECT_EQ(std::count(a.begin(), a.end(), "-map"), 1);
    EXPECT_EQ(std::find(a.begin(), a.end(), "-c:a"), a.end());
    EXPECT_EQ(a.back(), "/w/x.part.mp4");
}
