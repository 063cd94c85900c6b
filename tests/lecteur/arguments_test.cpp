// The ffmpeg command lines of the on-the-fly conversions: copy and encode runs, cut points,
// subtitle paths, audio rows and encoder rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "lecteur/arguments.hpp"

using namespace zizuze::lecteur;

namespace {

using Args = std::vector<std::string>;

// The value right after an argument; "" when the argument is absent.
std::string apres(const Args& a, std::string_view cle)
{
    auto it = std::find(a.begin(), a.end(), cle);
    return it == a.end() || it + 1 == a.end() ? std::string("<absent>") : *(it + 1);
}

bool contient(const Args& a, std::string_view cle) { return std::find(a.begin(), a.end(), cle) != a.end(); }

SourceConversion copie(std::size_t n, double pas)
{
    SourceConversion s;
    s.chemin = "/films/a.mkv";
    auto cuts = std::make_shared<std::vector<double>>();
    for (std::size_t i = 0; i < n; ++i)
        cuts->push_back(static_cast<double>(i) * pas);
    s.duree_s = static_cast<double>(n) * pas;
    s.coupures = cuts;
    s.piste_audio = "ac3";
    s.canaux = 6;
    s.audio_compatible = true;
    return s;
}

} // namespace

TEST(Arguments, CopieAuDebutEtAuMorceauCinq)
{
    auto s = copie(10, 6.5);
    auto a0 = flux_args_ffmpeg(s, 1, "libx264", 0, "/w");
    const Args tete{"-hide_banner", "-nostdin", "-loglevel", "warning", "-protocol_whitelist", "file",
                    "-format_whitelist", "mov,matroska,avi,mpegts,mpegtsraw,asf,flv,ogg,mpeg,mpegvideo,rm,mxf",
                    "-copyts", "-i", "/films/a.mkv", "-map", "0:v:0", "-map", "0:a:1?", "-sn", "-dn", "-c:v", "copy",
                    "-c:a", "aac", "-b:a", "384k", "-ac", "6", "-muxdelay", "0", "-muxpreload", "0", "-f", "segment",
                    "-segment_format", "mpegts", "-segment_format_options", "mpegts_copyts=1", "-segment_times",
                    "6.400,12.900,19.400,25.900,32.400,38.900,45.400,51.900,58.400", "-segment_start_number", "0",
                    "-reset_timestamps", "0", "/w/s%d.ts"};
    EXPECT_EQ(a0, tete);

    auto a5 = flux_args_ffmpeg(s, 0, "libx264", 5, "/w");
    EXPECT_EQ(apres(a5, "-ss"), "32.635");
    EXPECT_EQ(a5[8], "-ss");
    // Source times: "-copyts" keeps them, and the segment muxer compares with them.
    EXPECT_EQ(apres(a5, "-segment_times"), "38.900,45.400,51.900,58.400");
    EXPECT_EQ(apres(a5, "-segment_start_number"), "5");
    EXPECT_FALSE(contient(a5, "-t"));
}

TEST(Arguments, TroisMilleCoupuresUnSeulMorceauEtFinDeListe)
{
    auto s = copie(3000, 6);
    auto a = flux_args_ffmpeg(s, 0, "libx264", 0, "/w");
    auto points = apres(a, "-segment_times");
    EXPECT_EQ(std::count(points.begin(), points.end(), ',') + 1, 1200);
    // Cut 1201 starts at 7206 s: the run ends just before it.
    EXPECT_EQ(apres(a, "-t"), "7205.950");

    // Further on, the end is a source time too.
    EXPECT_EQ(apres(flux_args_ffmpeg(s, 0, "libx264", 10, "/w"), "-t"), "7265.950");

    // A run that covers the last segment has no "-t".
    auto fin = flux_args_ffmpeg(s, 2000, "libx264", 2000, "/w");
    EXPECT_FALSE(contient(fin, "-t"));

    auto seul = copie(1, 6);
    auto a1 = flux_args_ffmpeg(seul, 0, "libx264", 0, "/w");
    EXPECT_EQ(apres(a1, "-segment_time"), "999999");
    EXPECT_FALSE(contient(a1, "-segment_times"));
    // Past the list, the run starts at the duration.
    EXPECT_EQ(apres(flux_args_ffmpeg(seul, 0, "libx264", 3, "/w"), "-ss"), "6.135");
}

TEST(Arguments, EncodageAuMorceauZero)
{
    SourceConversion s;
    s.chemin = "/films/b.avi";
    s.duree_s = 100;
    s.piste_audio = "dts";
    s.canaux = 2;
    auto a = flux_args_ffmpeg(s, 0, "libx264", 0, "/w");
    EXPECT_EQ(apres(a, "-ss"), "0.000");
    EXPECT_EQ(apres(a, "-output_ts_offset"), "0.000");
    EXPECT_EQ(apres(a, "-vf"), "yadif=0:-1:1,scale='min(3840,iw)':-2,format=yuv420p");
    EXPECT_EQ(apres(a, "-c:v"), "libx264");
    EXPECT_EQ(apres(a, "-force_key_frames"), "expr:gte(t,n_forced*6)");
    EXPECT_EQ(apres(a, "-start_number"), "0");
    EXPECT_EQ(a.back(), "/w/ffmpeg.m3u8");
    EXPECT_EQ(apres(a, "-c:a"), "aac");
    EXPECT_EQ(apres(a, "-b:a"), "192k");

    auto b = flux_args_ffmpeg(s, 0, "h264_nvenc", 7, "/w");
    EXPECT_EQ(apres(b, "-ss"), "42.000");
    EXPECT_EQ(apres(b, "-cq"), "21");

    // Tone-mapped HDR and kept HDR.
    s.mode_image = ModeImage::VersSdr;
    s.transfert = "arib-std-b67";
    EXPECT_NE(apres(flux_args_ffmpeg(s, 0, "libx264", 0, "/w"), "-vf").find("zscale=tin=arib-std-b67:"), std::string::npos);
    s.mode_image = ModeImage::Hdr10;
    s.transfert = "smpte2084";
    auto h = flux_args_ffmpeg(s, 0, "libx264", 0, "/w");
    EXPECT_EQ(apres(h, "-c:v"), "hevc_nvenc");
    EXPECT_EQ(apres(h, "-cq"), "22");
    EXPECT_EQ(apres(h, "-color_trc"), "smpte2084");
}

TEST(Arguments, SousTitresEtImagesIncrustees)
{
    // Each special byte escaped for the option value, then for the graph; none changed.
    const std::pair<const char*, const char*> echappes[] = {
        {":", R"(\\:)"},   {"'", R"(\\\')"}, {"[", R"(\[)"},   {"]", R"(\])"},     {",", R"(\,)"},
        {";", R"(\;)"},   {"=", R"(\\=)"},  {"%", R"(\\%)"},  {"\\", R"(\\\\)"}, {"a\\b", R"(a\\\\b)"},
        {"C:\\a,b", R"(C\\:\\\\a\,b)"},
    };
    for (const auto& [chemin, attendu] : echappes)
        EXPECT_EQ(echapper_chemin_filtre(chemin), attendu) << chemin;

    SourceConversion s;
    s.chemin = "/f.mkv";
    s.duree_s = 60;
    s.sous_titres = SousTitresIncrustes{"/s/l'a.ass", 2};
    auto a = flux_args_ffmpeg(s, 0, "libx264", 1, "/w");
    EXPECT_EQ(apres(a, "-vf"), "setpts=PTS+6.000/TB,yadif=0:-1:1,scale='min(3840,iw)':-2,format=yuv420p,"
                               "subtitles=filename=/s/l\\\\\\'a.ass:si=2,setpts=PTS-6.000/TB");
    s.sous_titres.reset();
    s.incruste_image = 3;
    auto b = flux_args_ffmpeg(s, 0, "libx264", 0, "/w");
    EXPECT_EQ(apres(b, "-filter_complex"), "[0:3][0:v:0]scale2ref[st][vid];[vid][st]overlay=eof_action=pass:"
                                           "repeatlast=0,yadif=0:-1:1,scale='min(3840,iw)':-2,format=yuv420p[v]");
    EXPECT_EQ(apres(b, "-map"), "[v]");
    EXPECT_FALSE(contient(b, "-vf"));
}

TEST(Arguments, LignesAudio)
{
    struct Cas {
        std::optional<std::string> codec;
        std::uint32_t canaux;
        bool compatible, aac;
        Args attendu;
    };
    const Cas cas[] = {
        {std::nullopt, 2, false, false, {}},
        {"eac3", 6, false, false, {"-c:a", "copy"}},
        {"eac3", 6, true, false, {"-c:a", "aac", "-b:a", "384k", "-ac", "6"}},
        {"aac", 2, true, false, {"-c:a", "copy"}},
        {"mp3", 2, false, false, {"-c:a", "copy"}},
        {"dts", 2, false, false, {"-c:a", "aac", "-b:a", "192k", "-ac", "2"}},
        {"dts", 6, false, false, {"-c:a", "ac3", "-b:a", "640k", "-ac", "6"}},
        {"aac", 2, false, true, {"-c:a", "aac", "-b:a", "192k", "-ac", "2"}},
        {"ac3", 6, false, true, {"-c:a", "aac", "-b:a", "384k", "-ac", "6"}},
    };
    for (const auto& c : cas) {
        SourceConversion s;
        s.piste_audio = c.codec;
        s.canaux = c.canaux;
        s.audio_compatible = c.compatible;
        s.audio_aac = c.aac;
        Args a;
        flux_args_audio(s, a);
        EXPECT_EQ(a, c.attendu) << c.codec.value_or("aucune") << " " << c.canaux;
    }

    SourceConversion seul;
    seul.chemin = "/m.mkv";
    seul.audio_seul = true;
    seul.piste_audio = "flac";
    auto a = flux_args_ffmpeg(seul, 2, "libx264", 0, "/w");
    EXPECT_EQ(apres(a, "-map"), "0:a:2?");
    EXPECT_TRUE(contient(a, "-vn"));
    EXPECT_FALSE(contient(a, "-c:v"));
}

TEST(Arguments, LignesDesEncodeurs)
{
    EXPECT_EQ(args_qualite_h264("h264_qsv"), (Args{"-preset", "medium", "-global_quality", "22", "-profile:v", "high"}));
    EXPECT_EQ(args_qualite_h264("h264_amf"), (Args{"-quality", "balanced", "-rc", "qvbr", "-qvbr_quality_level", "22",
                                                   "-maxrate", "40M", "-profile:v", "high"}));
    EXPECT_EQ(args_qualite_h264("h264_mf"), (Args{"-b:v", "15M", "-profile:v", "high"}));
    // VAAPI frames go to the device before the encoder, which needs its device first.
    SourceConversion s;
    s.chemin = "/f.mkv";
    auto a = flux_args_ffmpeg(s, 0, "h264_vaapi", 0, "/w");
    EXPECT_EQ(apres(a, "-vaapi_device"), "/dev/dri/renderD128");
    EXPECT_LT(std::find(a.begin(), a.end(), "-vaapi_device"), std::find(a.begin(), a.end(), "-i"));
    EXPECT_TRUE(apres(a, "-vf").ends_with(",format=yuv420p,format=nv12,hwupload"));
}
