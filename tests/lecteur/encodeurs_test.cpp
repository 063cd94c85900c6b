// Encoder choice: the candidates in their order, the answer cached per ffmpeg path (none
// included), and the colour probe of a video.
#include <gtest/gtest.h>

#include "essai_lecteur.hpp"
#include "lecteur/encodeurs.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;

namespace {

// A stand-in ffmpeg that logs its encoder and accepts only `accepte`.
std::filesystem::path remplacant(const test::DossierTemporaire& d, const std::string& nom, const std::string& accepte)
{
    auto f = d / nom;
    test::ecrire_fichier(f, "#!/bin/bash\nwhile [ $# -gt 0 ]; do [ \"$1\" = -c:v ] && c=$2; shift; done\n"
                            "echo \"$c\" >> '" + (d / (nom + ".log")).string() + "'\n[ \"$c\" = '" + accepte + "' ]\n");
    std::filesystem::permissions(f, std::filesystem::perms::owner_all);
    return f;
}

std::string journal(const test::DossierTemporaire& d, const std::string& nom)
{
    std::error_code ec;
    if (!std::filesystem::exists(d / (nom + ".log"), ec))
        return "";
    return test::lire_fichier(d / (nom + ".log"));
}

} // namespace

TEST(Encodeurs, EssaisDansLOrdreEtCacheParChemin)
{
    test::DossierTemporaire d;
    auto a = remplacant(d, "a", "libx264");
    EXPECT_EQ(encodeur_h264(a), "libx264");
    EXPECT_EQ(journal(d, "a"), "h264_nvenc\nh264_qsv\nh264_amf\nh264_mf\nh264_vaapi\nlibx264\n");
    EXPECT_EQ(encodeur_h264(a), "libx264");
    EXPECT_EQ(journal(d, "a"), "h264_nvenc\nh264_qsv\nh264_amf\nh264_mf\nh264_vaapi\nlibx264\n");

    // Another installation is tested on its own; the first that works wins.
    auto b = remplacant(d, "b", "h264_qsv");
    EXPECT_EQ(encodeur_h264(b), "h264_qsv");
    EXPECT_EQ(journal(d, "b"), "h264_nvenc\nh264_qsv\n");

    // None works: that answer is kept too.
    auto c = remplacant(d, "c", "rien");
    EXPECT_EQ(encodeur_h264(c), std::nullopt);
    EXPECT_EQ(encodeur_h264(c), std::nullopt);
    EXPECT_EQ(journal(d, "c").size(), std::string("h264_nvenc\nh264_qsv\nh264_amf\nh264_mf\nh264_vaapi\nlibx264\n").size());

    EXPECT_EQ(args_hevc10(c), std::nullopt);
    EXPECT_EQ(args_hevc10(remplacant(d, "h", "hevc_nvenc")), "hevc_nvenc");
    EXPECT_FALSE(encodeur_essayer("/nonexistent/ffmpeg", {"-c:v", "libx264"}));

    // The real ffmpeg of this machine always has an encoder.
    EXPECT_TRUE(encodeur_h264("/usr/bin/ffmpeg").has_value());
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
    // Cached per source: the file gone, the probe still answers.
    std::filesystem::remove(f);
    EXPECT_EQ(sonder_video("ffprobe", f), v);
}
