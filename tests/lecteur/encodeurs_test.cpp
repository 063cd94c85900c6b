// Encoder choice: the candidates side by side, the first in their order winning, the answer
// cached per installation (none included) and worked out in the background, and the colour
// probe of a video.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sched.h>
#include <thread>

#include "essai_lecteur.hpp"
#include "lecteur/encodeurs.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;

namespace {

// A stand-in ffmpeg that logs its encoder and accepts only `accepte`, and `lent` after a second.
std::filesystem::path remplacant(const test::DossierTemporaire& d, const std::string& nom, const std::string& accepte,
                                 const std::string& lent = "-")
{
    auto f = d / nom;
    test::ecrire_fichier(f, "#!/bin/bash\nwhile [ $# -gt 0 ]; do [ \"$1\" = -c:v ] && c=$2; shift; done\n"
                            "echo \"$c\" >> '" + (d / (nom + ".log")).string() + "'\n"
                            "[ \"$c\" = '" + lent + "' ] && sleep 1 && exit 0\n[ \"$c\" = '" + accepte + "' ]\n");
    std::filesystem::permissions(f, std::filesystem::perms::owner_all);
    return f;
}

// The logged encoders, sorted: the candidates run side by side.
std::vector<std::string> journal(const test::DossierTemporaire& d, const std::string& nom)
{
    std::error_code ec;
    if (!std::filesystem::exists(d / (nom + ".log"), ec))
        return {};
    auto l = test::lignes_fichier(d / (nom + ".log"));
    std::sort(l.begin(), l.end());
    return l;
}

const std::vector<std::string> TOUS = {"h264_amf", "h264_mf", "h264_nvenc", "h264_qsv", "h264_vaapi", "libx264"};

} // namespace

TEST(Encodeurs, LePremierQuiMarcheDansLOrdreUneFoisParInstallation)
{
    test::DossierTemporaire d;
    auto a = remplacant(d, "a", "libx264");
    EXPECT_EQ(encodeur_h264(a), "libx264");
    EXPECT_EQ(journal(d, "a"), TOUS);
    EXPECT_EQ(encodeur_h264(a), "libx264");
    EXPECT_EQ(journal(d, "a"), TOUS);

    // Another installation is tested on its own; the first in the order wins, even when a
    // later one answers sooner.
    auto b = remplacant(d, "b", "libx264", "h264_qsv");
    EXPECT_EQ(encodeur_h264(b), "h264_qsv");

    // None works: that answer is kept too.
    auto c = remplacant(d, "c", "rien");
    EXPECT_EQ(encodeur_h264(c), std::nullopt);
    EXPECT_EQ(encodeur_h264(c), std::nullopt);
    EXPECT_EQ(journal(d, "c"), TOUS);

    // The same path holding another ffmpeg (updated, reinstalled) is tested again.
    std::filesystem::remove(d / "c.log");
    remplacant(d, "c", "h264_vaapi");
    EXPECT_EQ(encodeur_h264(c), "h264_vaapi");
    // Every candidate up to the chosen one ran again (the later one may have been stopped first).
    const auto essais = journal(d, "c");
    for (const auto* nom : {"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf", "h264_vaapi"})
        EXPECT_TRUE(std::count(essais.begin(), essais.end(), nom) == 1) << nom;

    EXPECT_EQ(args_hevc10(c), std::nullopt);
    EXPECT_EQ(args_hevc10(remplacant(d, "h", "hevc_nvenc")), "hevc_nvenc");
    EXPECT_FALSE(encodeur_essayer("/nonexistent/ffmpeg", {"-c:v", "libx264"}));

    // The real ffmpeg of this machine always has an encoder.
    EXPECT_TRUE(encodeur_h264("/usr/bin/ffmpeg").has_value());
}

TEST(Encodeurs, LaSondeEnFondSertLaPremiereDemande)
{
    test::DossierTemporaire d;
    auto f = remplacant(d, "f", "rien", "libx264");
    encodeurs_preparer(f);
    encodeurs_preparer(f);
    // Asked while the background probe still runs (its answer takes a second): the answer is
    // the probe's, and nothing was tried twice.
    EXPECT_EQ(encodeur_h264(f), "libx264");
    std::vector<std::string> attendu = TOUS;
    attendu.push_back("hevc_nvenc");
    std::sort(attendu.begin(), attendu.end());
    ASSERT_TRUE(test::attendre([&] { return journal(d, "f").size() >= attendu.size(); }, std::chrono::seconds(60)));
    EXPECT_EQ(args_hevc10(f), std::nullopt);
    EXPECT_EQ(journal(d, "f"), attendu);
}

// The test encodes are background work: a conversion the user waits for, started while they
// run, keeps the processor first.
TEST(Encodeurs, LesEssaisCedentLeProcesseur)
{
    test::DossierTemporaire d;
    auto f = d / "g";
    test::ecrire_fichier(f, "#!/bin/bash\nwhile [ $# -gt 0 ]; do [ \"$1\" = -c:v ] && c=$2; shift; done\n"
                            "echo \"$c $(nice)\" >> '" + (d / "g.log").string() + "'\n[ \"$c\" = libx264 ]\n");
    std::filesystem::permissions(f, std::filesystem::perms::owner_all);
    EXPECT_EQ(encodeur_h264(f), "libx264");
    EXPECT_EQ(args_hevc10(f), std::nullopt);
    EXPECT_FALSE(encodeur_essayer(f, {"-c:v", "h264_v4l2m2m"}));
    auto essais = test::lignes_fichier(d / "g.log");
    std::sort(essais.begin(), essais.end());
    std::vector<std::string> attendu;
    for (const auto& nom : TOUS)
        attendu.push_back(nom + " 19");
    attendu.push_back("h264_v4l2m2m 19");
    attendu.push_back("hevc_nvenc 19");
    std::sort(attendu.begin(), attendu.end());
    EXPECT_EQ(essais, attendu);
}

// A test encode at background priority on a busy processor waits for it past the deadline and
// counts, a short pause of its own included; one that sleeps (a stuck driver) is given up soon
// after the deadline, one that spins at six times the deadline. Everything runs on one processor, which a loop at the highest priority
// (normal priority where raising it is not allowed) holds for three to four seconds in the first case:
// the probe gets next to nothing before its deadline, and the little work it has left fits in
// the time up to the cap whatever else the machine runs on that processor.
TEST(Encodeurs, UnEssaiQuiAttendLeProcesseurNEstPasPerdu)
{
    using namespace std::chrono_literals;
    cpu_set_t permis;
    ASSERT_EQ(::sched_getaffinity(0, sizeof permis, &permis), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &permis))
        ++cpu;
    const struct {
        const char* nom;
        std::string corps;
        bool occupe;
        std::chrono::milliseconds delai;
        bool reussi;
        std::chrono::milliseconds duree_max;
    } cas[] = {
        {"affame", "i=0; while [ $i -lt 1000 ]; do i=$((i+1)); done\nexit 0\n", true, 2000ms, true, 30000ms},
        // The same with a short wait in the middle (as a read from a busy disk): not stuck.
        {"affame_pause", "i=0; while [ $i -lt 500 ]; do i=$((i+1)); done\nread -t 0.2 <> \"$(dirname \"$0\")/tube\"\n"
                         "while [ $i -lt 1000 ]; do i=$((i+1)); done\nexit 0\n", true, 2000ms, true, 30000ms},
        {"endormi", "exec sleep 30\n", false, 1000ms, false, 5000ms},
        {"emballe", "while :; do :; done\n", false, 500ms, false, 6000ms},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::DossierTemporaire d;
        const auto f = d / "ffmpeg";
        test::ecrire_fichier(f, "#!/bin/bash\n" + c.corps);
        ASSERT_EQ(::mkfifo((d / "tube").c_str(), 0600), 0); // a wait of the probe's own, no child
        std::filesystem::permissions(f, std::filesystem::perms::owner_all);
        std::optional<test::Lancement> boucle;
        if (c.occupe) {
            boucle.emplace(std::vector<std::string>{"/bin/sh", "-c",
                                                    "exec nice -n -20 taskset -c " + std::to_string(cpu) +
                                                        " bash -c 'fin=$((SECONDS+4)); while [ $SECONDS -lt $fin ]; do :; done'"},
                           d / "boucle.log");
            ASSERT_TRUE(boucle->lance());
        }
        // The probe starts on the loop's processor, from this thread's affinity: a pinning
        // child of its own would leave it waiting on that child rather than on the processor.
        cpu_set_t un;
        CPU_ZERO(&un);
        CPU_SET(cpu, &un);
        ASSERT_EQ(::sched_setaffinity(0, sizeof un, &un), 0);
        const auto debut = std::chrono::steady_clock::now();
        EXPECT_EQ(encodeur_essayer(f, {"-c:v", "libx264"}, {}, c.delai), c.reussi);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, c.duree_max);
        ASSERT_EQ(::sched_setaffinity(0, sizeof permis, &permis), 0);
    }
}

TEST(Encodeurs, CouleursEtModeImage)
{
    auto s = sonde_video_depuis_json(
        R"({"streams":[{"color_transfer":"unknown","color_primaries":"bt2020","color_space":"","codec_tag_string":"dvh1"}]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transfert, std::nullopt);
    EXPECT_EQ(s->primaires, "bt2020");
    EXPECT_EQ(s->espace, std::nullopt);
    EXPECT_TRUE(s->dolby_vision);
    EXPECT_EQ(video_hdr(*s, true, true).mode, ModeImage::Sdr);
    EXPECT_FALSE(sonde_video_depuis_json("pas du json"));
    EXPECT_EQ(sonde_video_depuis_json("{}")->transfert, std::nullopt);

    SondeVideo hlg{"arib-std-b67", "bt2020", "bt2020nc", false};
    EXPECT_EQ(video_hdr(hlg, true, true).mode, ModeImage::Hdr10);
    EXPECT_EQ(video_hdr(hlg, true, false).mode, ModeImage::VersSdr);
    EXPECT_EQ(video_hdr(hlg, false, true).mode, ModeImage::VersSdr);

    test::DossierTemporaire d;
    auto f = d / "hdr.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:d=0.2", "-c:v", "libx264", "-color_trc", "smpte2084",
                  "-color_primaries", "bt2020", "-colorspace", "bt2020nc", f.string()});
    auto v = sonder_video("ffprobe", f);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->transfert, "smpte2084");
    EXPECT_EQ(v->espace, "bt2020nc");
    // Rewritten with other colours, the file is probed again.
    const auto hdr = d / "hdr-copie.mkv";
    std::filesystem::copy_file(f, hdr);
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:d=0.4", "-c:v", "libx264", "-color_trc", "bt709",
                  "-color_primaries", "bt709", "-colorspace", "bt709", f.string()});
    auto sdr = sonder_video("ffprobe", f);
    ASSERT_TRUE(sdr) << sdr.error();
    EXPECT_EQ(sdr->transfert, "bt709");
    std::filesystem::rename(hdr, f);
    v = sonder_video("ffprobe", f);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->transfert, "smpte2084");
    // Cached per source: the file gone, the probe still answers.
    std::filesystem::remove(f);
    EXPECT_EQ(sonder_video("ffprobe", f), v);
}

// A copy-mode request the user waits for goes first: the background probe starts no test
// encode while one is held, and starts them once it is let go, or after two seconds when it
// is held longer.
TEST(Encodeurs, LaSondeEnFondLaissePasserLesCopies)
{
    test::DossierTemporaire d;
    std::vector<std::string> attendu = TOUS;
    attendu.push_back("hevc_nvenc");
    std::sort(attendu.begin(), attendu.end());
    {
        // The first copy of a video comes just after its tools were found (its analysis, its
        // playlist): it still goes first.
        auto f = remplacant(d, "juste_apres", "libx264");
        // No copy for a while before.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        encodeurs_preparer(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::optional<DemarrageCopie> copie;
        copie.emplace();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(journal(d, "juste_apres"), std::vector<std::string>{});
        copie.reset();
        ASSERT_TRUE(test::attendre([&] { return journal(d, "juste_apres").size() >= attendu.size(); },
                                   std::chrono::seconds(60)));
        EXPECT_EQ(journal(d, "juste_apres"), attendu);
    }
    {
        auto f = remplacant(d, "relachee", "libx264");
        std::optional<DemarrageCopie> copie;
        copie.emplace();
        encodeurs_preparer(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(journal(d, "relachee"), std::vector<std::string>{});
        copie.reset();
        ASSERT_TRUE(test::attendre([&] { return journal(d, "relachee").size() >= attendu.size(); },
                                   std::chrono::seconds(60)));
        EXPECT_EQ(journal(d, "relachee"), attendu);
    }
    {
        auto f = remplacant(d, "tenue", "libx264");
        DemarrageCopie copie;
        const auto debut = std::chrono::steady_clock::now();
        encodeurs_preparer(f);
        ASSERT_TRUE(test::attendre([&] { return journal(d, "tenue").size() >= attendu.size(); },
                                   std::chrono::seconds(60)));
        EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::milliseconds(1900));
        EXPECT_EQ(journal(d, "tenue"), attendu);
    }
    // A request that needs the encoder does not wait behind a copy: it probes for itself.
    auto g = remplacant(d, "demande", "libx264");
    DemarrageCopie copie;
    encodeurs_preparer(g);
    EXPECT_EQ(encodeur_h264(g), "libx264");
}
