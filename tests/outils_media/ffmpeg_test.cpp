// Real ffmpeg and ffprobe runs through the runner, on fixtures made here with lavfi.
#include "outils_media/affiches.hpp"
#include "outils_media/execution.hpp"
#include "outils_media/sonde.hpp"
#include "outils_media/sous_titres.hpp"

#include "support/environnement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zizuze::outils_media;
using testing::HasSubstr;
using testing::StartsWith;
namespace fs = std::filesystem;
namespace test = zizuze::test;

namespace {

const fs::path FFMPEG = "/usr/bin/ffmpeg";
const fs::path FFPROBE = "/usr/bin/ffprobe";

void ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    auto r = test::executer(args);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

// The stream facts of a picture or video, as ffprobe gives them.
nlohmann::json flux(const fs::path& p)
{
    auto r = test::executer({"ffprobe", "-v", "error", "-of", "json", "-show_streams", p.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return nlohmann::json::parse(r.sortie)["streams"];
}

class Ffmpeg : public testing::Test {
protected:
    test::DossierTemporaire d{"zizuze-ffmpeg"};
};

} // namespace

TEST_F(Ffmpeg, SondeImageDeCouvertureDabord)
{
    ffmpeg({"-f", "lavfi", "-i", "color=red:s=60x90:d=1", "-frames:v", "1", (d / "couverture.png").string()});
    ffmpeg({"-i", (d / "couverture.png").string(), "-f", "lavfi", "-i", "testsrc=s=320x240:d=1", "-f", "lavfi", "-i",
            "sine=d=1", "-map", "0", "-map", "1", "-map", "2", "-c:v:0", "mjpeg", "-disposition:v:0", "attached_pic",
            "-c:v:1", "mpeg4", "-c:a", "aac", "-metadata:s:a:0", "language=ger",
            (d / "film.mp4").string()});
    auto s = sonder_media(FFPROBE, d / "film.mp4");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->codec_video, "mpeg4");
    EXPECT_EQ(s->largeur, 320u);
    EXPECT_EQ(s->hauteur, 240u);
    EXPECT_EQ(s->bits, 8);
    ASSERT_TRUE(s->duree_s);
    EXPECT_NEAR(*s->duree_s, 1.0, 0.2);
    EXPECT_THAT(s->conteneur.value_or(""), StartsWith("mov,mp4"));
    ASSERT_EQ(s->audio.size(), 1u);
    EXPECT_EQ(s->audio[0].langue, "de");
    EXPECT_EQ(s->audio[0].codec, "aac");
    EXPECT_EQ(s->audio[0].canaux, 1u);
}

TEST_F(Ffmpeg, SondeQuaranteTracksAudioEtSousTitres)
{
    std::vector<std::string> args{"-f", "lavfi", "-t", "0.2", "-i", "anullsrc=r=8000:cl=mono"};
    test::ecrire_fichier(d / "s.srt", "1\n00:00:00,000 --> 00:00:00,100\nBonjour\n");
    args.insert(args.end(), {"-i", (d / "s.srt").string()});
    for (int i = 0; i < 40; ++i)
        args.insert(args.end(), {"-map", "0:a"});
    args.insert(args.end(), {"-map", "1", "-c:a", "pcm_s16le", "-c:s", "srt", "-disposition:s:0", "forced",
                             "-metadata:s:s:0", "language=eng", "-metadata:s:a:0", "title=Ton", (d / "pistes.mkv").string()});
    ffmpeg(args);
    auto s = sonder_media(FFPROBE, d / "pistes.mkv");
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->audio.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(s->audio[i].rang, i);
    EXPECT_EQ(s->audio[0].titre, "Ton");
    EXPECT_EQ(s->audio[1].titre, std::nullopt);
    EXPECT_EQ(s->codec_video, std::nullopt);
    ASSERT_EQ(s->integres.size(), 1u);
    EXPECT_EQ(s->integres[0].index, 40u);
    EXPECT_EQ(s->integres[0].codec, "subrip");
    EXPECT_EQ(s->integres[0].langue, "en");
    EXPECT_TRUE(s->integres[0].texte);
    EXPECT_TRUE(s->integres[0].force);
}

TEST_F(Ffmpeg, SondeChapitresDansLeDesordre)
{
    // ASF keeps chapters in the order written; ffprobe hands them over as they are.
    test::ecrire_fichier(d / "chapitres.txt",
                         ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=Deux\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Zéro\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Un\n");
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:d=3", "-i", (d / "chapitres.txt").string(), "-map", "0",
            "-map_chapters", "1", "-c:v", "wmv2", (d / "chapitres.asf").string()});
    auto s = sonder_media(FFPROBE, d / "chapitres.asf");
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->chapitres.size(), 3u);
    EXPECT_EQ(s->chapitres[0], (ChapitreSonde{0, "Zéro"}));
    EXPECT_EQ(s->chapitres[1], (ChapitreSonde{1, "Un"}));
    EXPECT_EQ(s->chapitres[2], (ChapitreSonde{2, "Deux"}));
}

TEST_F(Ffmpeg, SondeDixBitsEtDolbyVision)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=128x72:d=0.2", "-c:v", "libx265", "-x265-params", "log-level=error",
            "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1", "-color_trc", "smpte2084", (d / "hdr.mp4").string()});
    auto hdr10 = sonder_media(FFPROBE, d / "hdr.mp4");
    ASSERT_TRUE(hdr10) << hdr10.error();
    EXPECT_EQ(hdr10->codec_video, "hevc");
    EXPECT_EQ(hdr10->bits, 10);
    EXPECT_EQ(hdr10->hdr, "hdr10");
    // ffmpeg will not write the Dolby Vision tag itself: the sample entry is renamed.
    std::string octets = test::lire_fichier(d / "hdr.mp4");
    const auto stsd = octets.find("stsd");
    const auto entree = octets.find("hvc1", stsd);
    ASSERT_NE(entree, std::string::npos);
    octets.replace(entree, 4, "dvh1");
    test::ecrire_fichier(d / "dv.mp4", octets);
    auto dv = sonder_media(FFPROBE, d / "dv.mp4");
    ASSERT_TRUE(dv) << dv.error();
    EXPECT_EQ(dv->hdr, "dv");
    EXPECT_EQ(dv->bits, 10);
}

TEST_F(Ffmpeg, SondeRefusee)
{
    test::ecrire_fichier(d / "texte.txt", "rien d'une vidéo\n");
    auto s = sonder_media(FFPROBE, d / "texte.txt");
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error(), StartsWith("échec (exit status: 1) : "));
    // A demuxer outside the list is refused even for a real video.
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.2", "-c:v", "mpeg4", (d / "x.nut").string()});
    EXPECT_FALSE(sonder_media(FFPROBE, d / "x.nut"));
}

TEST_F(Ffmpeg, ExtraitAudio)
{
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=3", "-c:a", "flac", (d / "son.mkv").string()});
    auto r = extrait_audio_pcm(FFMPEG, d / "son.mkv", -5, 1.0);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(static_cast<double>(r->size()), 8000.0, 50.0); // one second from the start
    EXPECT_GT(*std::max_element(r->begin(), r->end()), 1000);
    auto fin = extrait_audio_pcm(FFMPEG, d / "son.mkv", 2.5, 10.0);
    ASSERT_TRUE(fin) << fin.error();
    EXPECT_NEAR(static_cast<double>(fin->size()), 4000.0, 200.0);
}

TEST_F(Ffmpeg, AffichesJpeg)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=1920x1080:d=3", "-c:v", "mpeg4", "-q:v", "5", (d / "hd.mkv").string()});
    struct Cas {
        const char* nom;
        std::int32_t forme;
        std::uint32_t largeur;
        double temps;
        int w, h;
    } cas[] = {
        {"affiche.jpg", 0, 300, 1.0, 300, 450},
        {"avant.jpg", 0, 300, -1.0, 300, 450},
        {"ajustee.jpg", 1, 640, 1.0, 640, 360},
    };
    for (const auto& c : cas) {
        auto r = affiche_maison_image(FFMPEG, d / "hd.mkv", c.forme, c.largeur, c.temps, d / c.nom);
        ASSERT_TRUE(r) << r.error();
        auto f = flux(d / c.nom);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0]["codec_name"], "mjpeg") << c.nom;
        EXPECT_EQ(f[0]["width"], c.w) << c.nom;
        EXPECT_EQ(f[0]["height"], c.h) << c.nom;
    }
    auto sans_choix = affiche_image_video(FFMPEG, d / "hd.mkv", 0, 200, 0.5, d / "premiere.jpg", false);
    ASSERT_TRUE(sans_choix) << sans_choix.error();
    EXPECT_EQ(flux(d / "premiere.jpg")[0]["height"], 300);
    auto absente = affiche_maison_image(FFMPEG, d / "absente.mkv", 0, 300, 1.0, d / "x.jpg");
    ASSERT_FALSE(absente);
    EXPECT_THAT(absente.error(), StartsWith("échec (exit status: 1) : "));
    EXPECT_THAT(absente.error(), HasSubstr("absente.mkv"));
}

TEST_F(Ffmpeg, ConversionDImage)
{
    // A name with a sequence pattern is read as that one file.
    const fs::path image = d / "image%03d.png";
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=400x300:d=1", "-frames:v", "1", "-update", "1", image.string()});
    ASSERT_TRUE(fs::exists(image));
    auto r = ffmpeg_extraire_image(FFMPEG, image, 1, 600, d / "garde.jpg");
    ASSERT_TRUE(r) << r.error();
    auto f = flux(d / "garde.jpg");
    EXPECT_EQ(f[0]["width"], 400);
    EXPECT_EQ(f[0]["height"], 300);
    auto affiche = ffmpeg_extraire_image(FFMPEG, image, 2, 100, d / "affiche.jpg");
    ASSERT_TRUE(affiche) << affiche.error();
    f = flux(d / "affiche.jpg");
    EXPECT_EQ(f[0]["width"], 100);
    EXPECT_EQ(f[0]["height"], 150);
    EXPECT_EQ(filtre_affiche(1, 600), "scale='min(600,iw)':-2");
    EXPECT_EQ(filtre_affiche(7, 300), "crop='min(iw,ih*2/3)':'min(ih,iw*3/2)',scale=300:-2");
}

TEST_F(Ffmpeg, SousTitresEnSrt)
{
    const std::string ass =
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,{\\i1}Première{\\i0} ligne\\Nseconde\n"
        "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Été\n";
    test::ecrire_fichier(d / "texte.ass", ass);
    auto depuis_ass = sous_titres_en_srt(FFMPEG, d / "texte.ass", std::nullopt);
    ASSERT_TRUE(depuis_ass) << depuis_ass.error();
    EXPECT_THAT(*depuis_ass, HasSubstr("00:00:01,000 --> 00:00:02,500"));
    EXPECT_THAT(*depuis_ass, HasSubstr("Été"));

    // An MKV whose only stream is the text track: index 0.
    ffmpeg({"-i", (d / "texte.ass").string(), "-c:s", "ass", (d / "piste.mkv").string()});
    auto depuis_mkv = sous_titres_en_srt(FFMPEG, d / "piste.mkv", 0);
    ASSERT_TRUE(depuis_mkv) << depuis_mkv.error();
    EXPECT_THAT(*depuis_mkv, HasSubstr("00:00:03,000 --> 00:00:04,000"));

    // Both read back by ffmpeg as SubRip.
    for (const auto* srt : {&*depuis_ass, &*depuis_mkv}) {
        test::ecrire_fichier(d / "relu.srt", *srt);
        auto relu = test::executer({"ffmpeg", "-v", "error", "-i", (d / "relu.srt").string(), "-f", "srt", "-"});
        EXPECT_EQ(relu.code, 0) << relu.erreurs;
        EXPECT_THAT(relu.sortie, HasSubstr("Été"));
    }

    // SSA content is read by the same demuxer; anything else without an index is refused.
    std::string ssa = ass;
    ssa.replace(ssa.find("v4.00+"), 6, "v4.00");
    test::ecrire_fichier(d / "ancien.ssa", ssa);
    EXPECT_TRUE(sous_titres_en_srt(FFMPEG, d / "ancien.ssa", std::nullopt));
    test::ecrire_fichier(d / "s.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    auto refus = sous_titres_en_srt(FFMPEG, d / "s.srt", std::nullopt);
    ASSERT_FALSE(refus);
    EXPECT_THAT(refus.error(), StartsWith("échec (exit status: 1) : "));
    auto absent = sous_titres_en_srt(FFMPEG, d / "piste.mkv", 7);
    ASSERT_FALSE(absent);
    EXPECT_THAT(absent.error(), StartsWith("échec ("));
}
