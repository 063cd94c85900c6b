// Reading of ffprobe's JSON: the rules on odd or missing values, on small hand-written
// documents (the real runs are in ffmpeg_test.cpp).
#include "outils_media/sonde.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zizuze::outils_media;
using testing::StartsWith;

namespace {

SondeMedia lire(const std::string& json)
{
    auto s = sonde_depuis_json(json);
    EXPECT_TRUE(s) << json << " : " << (s ? "" : s.error());
    return s ? *s : SondeMedia{};
}

} // namespace

TEST(SondeJson, IllisibleOuVide)
{
    auto r = sonde_depuis_json("{pas du json");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("ffprobe illisible : "));
    EXPECT_EQ(lire("[1,2]"), SondeMedia{});
    EXPECT_EQ(lire("{}"), SondeMedia{});
}

TEST(SondeJson, DureeEtConteneur)
{
    struct Cas {
        const char* duree;
        std::optional<double> attendu;
    } cas[] = {{"\"12.5\"", 12.5}, {"\"0.000\"", std::nullopt}, {"\"-3\"", std::nullopt},
               {"\"N/A\"", std::nullopt}, {"12.5", std::nullopt}, {"\"inf\"", std::nullopt}};
    for (const auto& c : cas)
        EXPECT_EQ(lire(std::string("{\"format\":{\"duration\":") + c.duree + "}}").duree_s, c.attendu) << c.duree;
    const std::string nom(50, 'm');
    EXPECT_EQ(lire("{\"format\":{\"format_name\":\"" + nom + "\"}}").conteneur, std::string(40, 'm'));
}

TEST(SondeJson, FluxVideo)
{
    struct Cas {
        const char* flux;
        std::optional<std::string> hdr;
        std::optional<std::uint8_t> bits;
    } cas[] = {
        {R"({"pix_fmt":"yuv420p10le"})", std::nullopt, 10},
        {R"({"pix_fmt":"yuv420p"})", std::nullopt, 8},
        {R"({"pix_fmt":"yuv422p12le"})", std::nullopt, 12},
        {R"({"pix_fmt":""})", std::nullopt, std::nullopt},
        {R"({"bits_per_raw_sample":"+12","pix_fmt":"yuv420p"})", std::nullopt, 12},
        {R"({"bits_per_raw_sample":"256","pix_fmt":"yuv420p10le"})", std::nullopt, 10},
        {R"({"codec_tag_string":"dvh1","color_transfer":"smpte2084"})", "dv", std::nullopt},
        {R"({"side_data_list":[{"side_data_type":"DOVI configuration record"}],"color_transfer":"smpte2084"})", "dv", std::nullopt},
        {R"({"color_transfer":"smpte2084"})", "hdr10", std::nullopt},
        {R"j({"color_transfer":"smpte2084","side_data_list":[{"side_data_type":"HDR Dynamic Metadata SMPTE2094-40 (HDR10+)"}]})j",
         "hdr10plus", std::nullopt},
        {R"({"color_transfer":"arib-std-b67"})", "hlg", std::nullopt},
        {R"({"codec_tag_string":"hvc1","color_transfer":"bt709"})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cas) {
        auto s = lire(std::string(R"({"streams":[{"codec_type":"video","width":1920,"height":1080,)") + (c.flux + 1) + "]}");
        EXPECT_EQ(s.hdr, c.hdr) << c.flux;
        EXPECT_EQ(s.bits, c.bits) << c.flux;
        EXPECT_EQ(s.largeur, 1920u);
    }
    // A cover picture first, then the video; a later video does not overwrite it.
    auto s = lire(R"({"streams":[
        {"codec_type":"video","codec_name":"mjpeg","width":600,"height":900,"disposition":{"attached_pic":1}},
        {"codec_type":"video","codec_name":"h264","width":1280,"height":720,"profile":"High"},
        {"codec_type":"video","codec_name":"vp9","width":320,"height":240}]})");
    EXPECT_EQ(s.codec_video, "h264");
    EXPECT_EQ(s.profil_video, "High");
    EXPECT_EQ(s.largeur, 1280u);
    EXPECT_EQ(s.hauteur, 720u);
    // A width that is not an integer reads the stream but leaves room for the next one.
    s = lire(R"({"streams":[{"codec_type":"video","codec_name":"a","width":"x","height":-2},
                            {"codec_type":"video","codec_name":"b","width":10,"height":20}]})");
    EXPECT_EQ(s.codec_video, "b");
    EXPECT_EQ(s.hauteur, 20u);
}

TEST(SondeJson, PistesEtDrapeaux)
{
    auto s = lire(R"({"streams":[
        {"codec_type":"audio","codec_name":"aac","channels":6,"tags":{"language":" FRE ","title":"  \u0001Commentaire\t"},
         "disposition":{"default":1,"visual_impaired":1.0,"descriptions":1}},
        {"codec_type":"audio","tags":{"language":"UND","title":"   "},"disposition":{"default":1.0},"channels":-1},
        {"codec_type":"subtitle","index":4,"codec_name":"subrip","tags":{"language":"Klingon"},
         "disposition":{"forced":1,"hearing_impaired":1,"default":0}},
        {"codec_type":"subtitle","index":5,"codec_name":"hdmv_pgs_subtitle","tags":{"language":"unelanguetroplongue"}},
        {"codec_type":"subtitle"}]})");
    ASSERT_EQ(s.audio.size(), 2u);
    EXPECT_EQ(s.audio[0].rang, 0u);
    EXPECT_EQ(s.audio[0].langue, "fr");
    EXPECT_EQ(s.audio[0].titre, "  Commentaire"); // cleaned, not trimmed
    EXPECT_EQ(s.audio[0].canaux, 6u);
    EXPECT_TRUE(s.audio[0].defaut);
    EXPECT_TRUE(s.audio[0].audiodescription);
    EXPECT_EQ(s.audio[1].rang, 1u);
    EXPECT_EQ(s.audio[1].langue, std::nullopt);
    EXPECT_EQ(s.audio[1].titre, std::nullopt);
    EXPECT_EQ(s.audio[1].canaux, std::nullopt);
    EXPECT_FALSE(s.audio[1].defaut);
    ASSERT_EQ(s.integres.size(), 3u);
    EXPECT_EQ(s.integres[0], (PisteIntegree{"subrip", "klingon", std::nullopt, 4, true, true, false, true}));
    EXPECT_EQ(s.integres[1].langue, std::nullopt);
    EXPECT_FALSE(s.integres[1].texte);
    EXPECT_EQ(s.integres[2], PisteIntegree{});
}

TEST(SondeJson, ChapitresTriesEtFiltres)
{
    auto s = lire(R"({"chapters":[
        {"start_time":"30.5","tags":{"title":"Trois"}},
        {"start_time":"-1.0","tags":{"title":"Négatif"}},
        {"start_time":"0.000000","tags":{"title":"Zéro"}},
        {"start_time":"nan"},
        {"start_time":12},
        {"start_time":"10","tags":{"title":"Dix A"}},
        {"start_time":"10.0","tags":{"title":"Dix B"}}]})");
    ASSERT_EQ(s.chapitres.size(), 4u);
    EXPECT_EQ(s.chapitres[0], (ChapitreSonde{0, "Zéro"}));
    EXPECT_EQ(s.chapitres[1], (ChapitreSonde{10, "Dix A"})); // stable
    EXPECT_EQ(s.chapitres[2], (ChapitreSonde{10, "Dix B"}));
    EXPECT_EQ(s.chapitres[3], (ChapitreSonde{30.5, "Trois"}));
}

TEST(SondeJson, Langues)
{
    struct Cas {
        std::optional<std::string> langue;
        std::optional<std::string> attendu;
    } cas[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},     {"  \t", std::nullopt},
        {"und", std::nullopt},        {" UnD ", std::nullopt}, {"fre", "fr"},
        {"English", "en"},            {"Klingon", "klingon"},  {"ÉLFIQUE", "élfique"},
        {"abcdefghijklmnopq", std::nullopt},                   {"abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(sonde_langue(c.langue), c.attendu) << c.langue.value_or("(rien)");
}
