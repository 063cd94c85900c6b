// Reading real audio files made by ffmpeg: tags, properties, chapters of both kinds,
// Apple Lossless, embedded and folder covers (stored once), lyrics of the tag.
#include <gtest/gtest.h>

#include <filesystem>

#include "gabarits.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/paroles.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
namespace gabarit = zizuze::test::musique;

namespace {

std::size_t fichiers(const fs::path& d)
{
    std::size_t n = 0;
    if (fs::exists(d))
        for ([[maybe_unused]] auto& e : fs::directory_iterator(d))
            ++n;
    return n;
}

} // namespace

TEST(MusiqueLecture, Mp3LongAvecChapitres)
{
    test::DossierTemporaire d;
    gabarit::mp3_long(d / "longue.mp3");
    CachePochettes cache;
    auto m = musique_lire_fichier(d / "longue.mp3", d / "pochettes", cache);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->id, musique_id_chemin(d / "longue.mp3"));
    EXPECT_EQ(m->format, "mp3");
    EXPECT_EQ(m->titre, "Longue");
    EXPECT_EQ(m->artiste, "Nina");
    EXPECT_EQ(m->annee, 1999u);
    EXPECT_GE(m->dureeMs, 600000u);
    EXPECT_LE(m->dureeMs, 602000u);
    EXPECT_EQ(m->debitKbps, 32u);
    EXPECT_EQ(m->canaux, 1u);
    EXPECT_EQ(m->frequence, 44100u);
    ASSERT_TRUE(m->gainPiste);
    EXPECT_EQ(*m->gainPiste, -5.0f);
    EXPECT_FALSE(m->gainAlbum);
    ASSERT_EQ(m->chapitres.size(), 3u);
    EXPECT_EQ(m->chapitres[0].titre, "Un");
    EXPECT_EQ(m->chapitres[1].debutMs, 100000u);
    EXPECT_EQ(m->chapitres[2].titre, "Trois");
    EXPECT_FALSE(m->pochette);
    EXPECT_GT(m->taille, 2097152u);
}

TEST(MusiqueLecture, Mp4NeroAlacEtCourt)
{
    test::DossierTemporaire d;
    auto meta = gabarit::meta(d.chemin(), {"title= Livre ", "album_artist=Voix", "track=3/12", "disc=2"},
                              {{2000, 5000, "Deux"}, {0, 2000, "Un"}});
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=5", "-i", meta.string(), "-map", "0", "-map_metadata", "1",
                     "-map_chapters", "1", "-c:a", "aac", "-f", "mp4", (d / "livre.m4b").string()});
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=5", "-i", meta.string(), "-map", "0", "-map_metadata", "1",
                     "-map_chapters", "1", "-c:a", "aac", (d / "court.m4a").string()});
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "alac", (d / "sans_perte.m4a").string()});
    CachePochettes cache;
    auto livre = musique_lire_fichier(d / "livre.m4b", d / "pochettes", cache);
    ASSERT_TRUE(livre) << livre.error();
    EXPECT_EQ(livre->titre, "Livre");
    EXPECT_EQ(livre->artisteAlbum, "Voix");
    EXPECT_EQ(livre->piste, 3u);
    EXPECT_EQ(livre->pistes, 12u);
    EXPECT_EQ(livre->disque, 2u);
    ASSERT_EQ(livre->chapitres.size(), 2u);
    EXPECT_EQ(livre->chapitres[0].titre, "Un");
    EXPECT_EQ(livre->chapitres[1].debutMs, 2000u);
    // Three minutes or less and not m4b: no chapters.
    auto court = musique_lire_fichier(d / "court.m4a", d / "pochettes", cache);
    EXPECT_EQ(court->format, "m4a");
    EXPECT_TRUE(court->chapitres.empty());
    auto alac = musique_lire_fichier(d / "sans_perte.m4a", d / "pochettes", cache);
    EXPECT_EQ(alac->format, "alac");
    EXPECT_EQ(alac->titre, "sans_perte");
    EXPECT_GT(alac->bits, 0u);
}

TEST(MusiqueLecture, FlacAvecPochetteEtGains)
{
    test::DossierTemporaire d;
    gabarit::image(d / "c.png");
    auto meta = gabarit::meta(d.chemin(), {"title=Flac", "REPLAYGAIN_TRACK_GAIN=-6,54 dB",
                                           "REPLAYGAIN_TRACK_PEAK=0,988", "REPLAYGAIN_ALBUM_GAIN=-70 dB",
                                           "R128_ALBUM_GAIN=256", "TRACKNUMBER=3/12", "YEAR=abcd", "DATE=+1987-06",
                                           "LYRICS=  la la  "},
                              {});
    for (auto nom : {"a.flac", "b.flac"})
        gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-i", (d / "c.png").string(), "-i", meta.string(), "-map",
                         "0", "-map", "1", "-map_metadata", "2", "-c:a", "flac", "-c:v", "copy", "-disposition:v",
                         "attached_pic", (d / nom).string()});
    CachePochettes cache;
    auto a = musique_lire_fichier(d / "a.flac", d / "pochettes", cache);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->titre, "Flac");
    EXPECT_EQ(a->gainPiste, -6.54f);
    EXPECT_EQ(a->cretePiste, 0.988f);
    EXPECT_EQ(a->gainAlbum, 6.0f); // the R128 item once the ReplayGain text is refused
    EXPECT_EQ(a->piste, 0u);        // "3/12" as a Vorbis comment
    EXPECT_EQ(a->annee, 0u);
    EXPECT_TRUE(a->parolesIntegrees);
    EXPECT_EQ(a->bits, 16u);
    ASSERT_TRUE(a->pochette);
    EXPECT_EQ(a->pochette->size(), 16u);
    EXPECT_TRUE(id_morceau_valide(*a->pochette));
    auto f = fichier_pochette(d / "pochettes", *a->pochette);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type_mime, "image/png");
    auto b = musique_lire_fichier(d / "b.flac", d / "pochettes", cache);
    EXPECT_EQ(b->pochette, a->pochette);
    EXPECT_EQ(fichiers(d / "pochettes"), 1u);
    auto p = musique_paroles_fichier(d / "a.flac");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->source, "integrees");
    EXPECT_EQ(p->texte, "  la la  ");
}

TEST(MusiqueLecture, PochetteDuDossier)
{
    test::DossierTemporaire d;
    fs::create_directories(d / "album");
    gabarit::image(d / "album" / "cover.jpg", "blue");
    gabarit::image(d / "album" / "folder.jpg", "green");
    for (auto nom : {"01 Intro.wav", "02.wav"})
        gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", (d / "album" / nom).string()});
    CachePochettes cache;
    auto a = musique_lire_fichier(d / "album" / "01 Intro.wav", d / "pochettes", cache);
    auto b = musique_lire_fichier(d / "album" / "02.wav", d / "pochettes", cache);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->titre, "01 Intro");
    ASSERT_TRUE(a->pochette);
    EXPECT_EQ(a->pochette, b->pochette);
    EXPECT_EQ(fichiers(d / "pochettes"), 1u);
    EXPECT_EQ(fichier_pochette(d / "pochettes", *a->pochette)->type_mime, "image/jpeg");

    // A cover picture over 12 MiB is refused.
    fs::create_directories(d / "gros");
    test::ecrire_fichier(d / "gros" / "cover.jpg", "\xff\xd8\xff" + std::string(12582912, '\0'));
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", (d / "gros" / "x.wav").string()});
    CachePochettes autre;
    auto g = musique_lire_fichier(d / "gros" / "x.wav", d / "pochettes", autre);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->pochette);

    // Tags that cannot be read: the track is still there, titled after its file.
    test::ecrire_fichier(d / "01 Intro.flac", "fLaC pas vraiment");
    testing::internal::CaptureStderr();
    auto casse = musique_lire_fichier(d / "01 Intro.flac", d / "pochettes", autre);
    auto journal = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(casse);
    EXPECT_EQ(casse->titre, "01 Intro");
    EXPECT_EQ(casse->dureeMs, 0u);
    EXPECT_NE(journal.find("musique : étiquettes illisibles ("), std::string::npos) << journal;
}
