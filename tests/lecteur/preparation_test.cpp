// Preparation of a window's file: mode choice, cut list, the walk of files without a
// duration (finished, still running, damaged), and playbacks kept by window and file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "essai_lecteur.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/preparation.hpp"
#include "mediatheque/enregistrements/cache/entree.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

outils_media::SondeMedia sonde(std::string conteneur, std::string video, std::vector<std::string> audios,
                               std::optional<std::uint8_t> bits = 8, std::string profil = "High")
{
    outils_media::SondeMedia s;
    s.conteneur = conteneur;
    s.codec_video = video;
    s.bits = bits;
    s.profil_video = profil;
    for (auto& a : audios) {
        mediatheque::AudioEnregistre p;
        p.codec = a;
        s.audio.push_back(p);
    }
    return s;
}

} // namespace

TEST(Preparation, ChoixDuModeEtLectureH264)
{
    struct Cas {
        outils_media::SondeMedia s;
        bool duree, hevc;
        ModeLecture attendu;
    };
    const std::string mkv = "matroska,webm";
    const std::string mp4 = "mov,mp4,m4a,3gp,3g2,mj2";
    const Cas cas[] = {
        {sonde(mp4, "h264", {"aac"}), true, false, ModeLecture::direct},
        {sonde(mkv, "h264", {"ac3"}), true, false, ModeLecture::remux},
        {sonde(mkv, "h264", {"ac3"}), false, false, ModeLecture::conversion},
        {sonde(mkv, "h264", {"aac"}), true, false, ModeLecture::remux},
        {sonde(mkv, "vp9", {"opus"}), true, false, ModeLecture::direct},
        {sonde(mkv, "vp9", {"aac"}), true, false, ModeLecture::conversion},
        {sonde(mkv, "av1", {}), false, false, ModeLecture::direct},
        {sonde(mp4, "hevc", {"aac"}, 10, "Main 10"), true, true, ModeLecture::direct},
        {sonde(mp4, "hevc", {"aac"}, 10, "Main 10"), true, false, ModeLecture::conversion},
        {sonde(mkv, "h264", {"ac3"}, 10, "High 10"), true, false, ModeLecture::conversion},
        {sonde(mkv, "h264", {"ac3"}, 8, "High 4:4:4 Predictive"), true, false, ModeLecture::conversion},
        {sonde("avi", "mpeg4", {"mp3"}), true, false, ModeLecture::conversion},
    };
    for (const auto& c : cas)
        EXPECT_EQ(choisir_mode(c.s, c.duree, c.hevc), c.attendu)
            << *c.s.conteneur << " " << *c.s.codec_video << " " << *c.s.profil_video;
    auto sans_codec = sonde(mp4, "h264", {"aac"});
    sans_codec.audio.emplace_back();
    EXPECT_EQ(choisir_mode(sans_codec, true, false), ModeLecture::conversion);
    EXPECT_TRUE(h264_lisible(sonde(mp4, "h264", {}, std::nullopt, "")));
    EXPECT_FALSE(h264_lisible(sonde(mp4, "h264", {}, 8, "high 4:2:2")));
}

TEST(Preparation, CoupuresDesImagesCles)
{
    auto c = flux_instants_avant(std::vector<double>{13, 0, 2, 4, 7, -1, NAN, 99}, 13.3);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (std::vector<double>{0, 7}));
    EXPECT_FALSE(flux_instants_avant(std::vector<double>{0, 40, 80}, 100)); // over 30 s apart
    EXPECT_FALSE(flux_instants_avant(std::vector<double>{0, 10, 20}, 60));  // 40 s to the end
    EXPECT_FALSE(flux_instants_avant(std::nullopt, 60));
    EXPECT_FALSE(flux_instants_avant(std::vector<double>{0}, 0));
}

TEST(Preparation, FichiersReels)
{
    test::EnvironnementIsole env;
    auto l = test::lecteur_essai(env);
    const auto mp4 = env.home() / "a.mp4";
    const auto mkv = env.home() / "b.mkv";
    const auto webm = env.home() / "c.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=30:r=25", "-f", "lavfi", "-i", "sine=d=30", "-c:v",
                  "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac", mp4.string()});
    test::ffmpeg({"-i", mp4.string(), "-c:v", "copy", "-c:a", "ac3", mkv.string()});
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:d=3:r=10", "-f", "lavfi", "-i", "sine=d=3", "-c:v",
                  "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus", webm.string()});

    auto a = lecteur_preparer(*l, "1", mp4, false, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)->mode, ModeLecture::direct);
    EXPECT_FALSE((*a)->parcours);
    EXPECT_FALSE((*a)->coupures);

    auto b = lecteur_preparer(*l, "2", mkv, false, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ((*b)->mode, ModeLecture::remux);
    ASSERT_TRUE((*b)->coupures);
    const auto& cuts = *(*b)->coupures;
    ASSERT_GE(cuts.size(), 3u);
    EXPECT_EQ(cuts.front(), 0);
    for (std::size_t i = 1; i < cuts.size(); ++i)
        EXPECT_GE(cuts[i] - cuts[i - 1], 6.0) << i;
    auto vue = analyse_de_lecture(**b);
    EXPECT_EQ(vue["mode"], "remux");
    EXPECT_EQ(vue["remux"], true);
    EXPECT_EQ(vue["audios"][0]["codec"], "ac3");

    auto c = lecteur_preparer(*l, "3", webm, false, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ((*c)->mode, ModeLecture::direct);

    // Kept by window and file: the same file answers the same playback, another file a new one.
    EXPECT_EQ(lecteur_preparer(*l, "1", mp4, true, test::cadre_fenetre_ouverte())->get(), a->get());
    auto autre = lecteur_preparer(*l, "1", mkv, false, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(autre);
    EXPECT_EQ((*autre)->chemin, mkv);
    EXPECT_EQ(lecture_de_fenetre(*l, "1", mp4), nullptr);

    // Refusals: no picture, window closed meanwhile, tools absent.
    const auto son = env.home() / "son.mka";
    test::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", son.string()});
    EXPECT_EQ(lecteur_preparer(*l, "4", son, false, test::cadre_fenetre_ouverte()).error(), "aucune image dans ce fichier");
    CadrePreparation fermee;
    fermee.fenetre_ouverte = [] { return false; };
    EXPECT_EQ(lecteur_preparer(*l, "5", mp4, false, fermee).error(), "fenêtre de la vidéo fermée");
    EXPECT_EQ(l->preparations.verrouiller()->count("5"), 0u);
    EXPECT_EQ(lecture_de_fenetre(*l, "5"), nullptr);

    env.definir("PATH", (env.home() / "vide").string());
    auto sans = test::lecteur_essai(env);
    EXPECT_EQ(lecteur_preparer(*sans, "1", mp4, false, test::cadre_fenetre_ouverte()).error(), "ffmpeg absent");
}

// Another window of a file starts from what was read of it, unless the file changed since:
// rewritten in place (same inode, other size and time), its new length and cut points show.
TEST(Preparation, FichierReecritRelu)
{
    test::EnvironnementIsole env;
    auto l = test::lecteur_essai(env);
    const auto mkv = env.home() / "film.mkv";
    auto faire = [&](int secondes) {
        test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=" + std::to_string(secondes), "-f", "lavfi", "-i",
                      "sine=d=" + std::to_string(secondes), "-c:v", "libx264", "-preset", "ultrafast", "-g", "50",
                      "-c:a", "aac", mkv.string()});
    };
    // Window `id` prepared: the file's length and cut points are those of a `secondes` film.
    auto preparer = [&](const std::string& id, double secondes) -> std::shared_ptr<const Lecture> {
        auto p = lecteur_preparer(*l, id, mkv, false, test::cadre_fenetre_ouverte());
        EXPECT_TRUE(p) << (p ? "" : p.error());
        if (!p || !(*p)->sonde.duree_s || !(*p)->coupures) {
            ADD_FAILURE() << "fenêtre " << id << " : ni durée ni coupures";
            return nullptr;
        }
        EXPECT_NEAR(*(*p)->sonde.duree_s, secondes, 0.5) << id;
        EXPECT_LT((*p)->coupures->back(), secondes) << id;
        EXPECT_GT((*p)->coupures->back(), secondes - 10) << id;
        return *p;
    };
    faire(40);
    auto a = preparer("1", 40);
    auto b = preparer("2", 40);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*b->coupures, *a->coupures);
    faire(13);
    preparer("3", 13);
}

TEST(Preparation, ParcoursDUnFichierSansDuree)
{
    test::EnvironnementIsole env;
    const auto tube = env.home() / "tube.mkv";
    // Written to a pipe: no duration and no cues in the file.
    test::shell("ffmpeg -v error -f lavfi -i testsrc2=s=320x240:d=10:r=25 -f lavfi -i sine=d=10 -c:v libx264 "
                "-preset ultrafast -c:a aac -f matroska - > '" + tube.string() + "'");
    {
        auto l = test::lecteur_essai(env);
        auto p = lecteur_preparer(*l, "1", tube, false, test::cadre_fenetre_ouverte());
        ASSERT_TRUE(p) << p.error();
        ASSERT_TRUE((*p)->parcours);
        auto d = lecture_duree(**p);
        EXPECT_FALSE(d.en_cours);
        EXPECT_FALSE(d.abime);
        ASSERT_TRUE(d.duree);
        EXPECT_NEAR(*d.duree, 10.0, 1.0);
        EXPECT_NEAR((*p)->sonde.duree_s.value_or(0), 10.0, 1.0);
    }

    // A slow stand-in reads at the film's own pace: the preparation gives up waiting and the
    // walk goes on in the background, its duration growing until it is done.
    test::outils_remplacants(env, "lent",
                             "a=(); for x in \"$@\"; do [ \"$x\" = -i ] && a+=(-re); a+=(\"$x\"); done\n"
                             "exec /usr/bin/ffmpeg \"${a[@]}\"");
    auto l = test::lecteur_essai(env);
    CadrePreparation impatient = test::cadre_fenetre_ouverte();
    impatient.bornes = {1500ms, 1.0, 5000ms};
    auto p = lecteur_preparer(*l, "2", tube, false, impatient);
    ASSERT_TRUE(p) << p.error();
    auto vue = analyse_de_lecture(**p);
    EXPECT_EQ(vue["enCours"], true) << vue.dump();
    EXPECT_EQ(vue["abime"], false);
    ASSERT_TRUE(vue["duree"].is_number()) << vue.dump();
    const double premiere = vue["duree"];
    EXPECT_LT(premiere, 9.0);
    ASSERT_TRUE(test::attendre([&] { return !lecture_duree(**p).en_cours; }, 30s));
    auto fin = lecture_duree(**p);
    ASSERT_TRUE(fin.duree);
    EXPECT_GT(*fin.duree, premiere);
    EXPECT_NEAR(*fin.duree, 10.0, 1.0);
    EXPECT_FALSE(fin.abime);
}

TEST(Preparation, FichierAbime)
{
    test::EnvironnementIsole env;
    const auto f = env.home() / "abime.mkv";
    test::shell("ffmpeg -v error -f lavfi -i testsrc2=s=320x240:d=20:r=25 -c:v libx264 -preset ultrafast -g 25 "
                "-f matroska - > '" + f.string() + "'");
    // The middle half of the file becomes zeros.
    const auto taille = fs::file_size(f);
    {
        std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(static_cast<std::streamoff>(taille / 4));
        std::string zeros(taille / 2, '\0');
        io.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    auto l = test::lecteur_essai(env);
    auto p = lecteur_preparer(*l, "1", f, false, test::cadre_fenetre_ouverte());
    ASSERT_TRUE(p) << p.error();
    ASSERT_TRUE((*p)->parcours);
    auto e = parcours_etat(*(*p)->parcours);
    EXPECT_TRUE(e.fini);
    EXPECT_FALSE(e.lignes.empty());
    EXPECT_LE(e.lignes.size(), 8u);
    EXPECT_LT(static_cast<double>(e.octets), 0.9 * static_cast<double>(e.taille));
    EXPECT_TRUE(lecture_duree(**p).abime);
    EXPECT_EQ(analyse_de_lecture(**p)["abime"], true);
}
