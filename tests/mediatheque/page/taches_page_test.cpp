// The main page's side of the phones' subtitle tasks, on a real media context: which task it
// gets, the chunks cut by the real ffmpeg, where reported segments land, failures.
#include "mediatheque/page/taches_page.hpp"

#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zizuze::mediatheque {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TachePiste tache(std::string id, double duree, std::string etat = "attente")
{
    TachePiste t;
    t.id = std::move(id);
    t.media = "0123456789abcdef0123456789abcdef";
    t.mode = "generer";
    t.etat = std::move(etat);
    t.chemin = "Films/film.mkv";
    t.dureeS = duree;
    t.total = morceaux_pour_duree(duree);
    return t;
}

struct BibliothequeTaches {
    test::DossierTemporaire racine{"zizuze-taches-page"};
    ContexteMediatheque contexte{racine / "donnees"};

    BibliothequeTaches()
    {
        fs::create_directories(racine / "Films");
        auto etat = mediatheque_verrouiller(contexte);
        etat->charge = true;
        etat->dossiers = {{"Films", racine / "Films"}};
        etat->outils = OutilsFfmpeg{"ffmpeg", "ffprobe"};
    }
    void ajouter(TachePiste t) { mediatheque_verrouiller(contexte)->taches.push_back(std::move(t)); }
    TachePiste lue(std::string_view id)
    {
        auto etat = mediatheque_verrouiller(contexte);
        for (const auto& t : etat->taches)
            if (t.id == id)
                return t;
        return {};
    }
};

std::string sortie_de(const std::string& commande)
{
    std::string s;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char t[4096];
        while (std::size_t n = std::fread(t, 1, sizeof t, f))
            s.append(t, n);
        ::pclose(f);
    }
    return s;
}

TEST(TachesPage, LaPageReprendSaTacheOuPrendLaPlusCourte)
{
    BibliothequeTaches b;
    EXPECT_EQ(tache_page_suivante(b.contexte), nullptr);
    b.ajouter(tache("fini", 10, "fini"));
    b.ajouter(tache("erreur", 10, "erreur"));
    EXPECT_EQ(tache_page_suivante(b.contexte), nullptr);

    b.ajouter(tache("longue", 300));
    b.ajouter(tache("courte", 90));
    b.ajouter(tache("courte-bis", 90));
    auto t = tache_page_suivante(b.contexte);
    EXPECT_EQ(t, Json({{"id", "courte"}, {"langue", nullptr}, {"total", 1}, {"fait", 0}, {"morceauS", 120.0},
                       {"dureeS", 90.0}}));
    EXPECT_EQ(t.dump().find("\"morceauS\":120.0") != std::string::npos, true) << t.dump();
    EXPECT_EQ(b.lue("courte").etat, "encours");

    // After a reload the same task comes back, from its first unreported chunk.
    {
        auto etat = mediatheque_verrouiller(b.contexte);
        etat->taches[3].fait = 1;
        etat->taches[3].dureeS = std::nan("");
    }
    t = tache_page_suivante(b.contexte);
    EXPECT_EQ(t["id"], "courte");
    EXPECT_EQ(t["fait"], 1);
    EXPECT_EQ(t["dureeS"], nullptr);

    // Done with it: of equal durations the earlier one goes first; a freshly taken task
    // starts at 0 whatever its stored count.
    tache_page_echec(b.contexte, "courte", "abandon");
    {
        auto etat = mediatheque_verrouiller(b.contexte);
        etat->taches[4].fait = 7;
        etat->taches[4].langue = "fr";
    }
    b.ajouter(tache("courte-ter", 90));
    t = tache_page_suivante(b.contexte);
    EXPECT_EQ(t["id"], "courte-bis");
    EXPECT_EQ(t["fait"], 0);
    EXPECT_EQ(t["langue"], "fr");
    EXPECT_EQ(b.lue("courte-bis").fait, 7);
}

TEST(TachesPage, SegmentsPlacesDansLaVideoEtTries)
{
    BibliothequeTaches b;
    b.ajouter(tache("t", 1000, "encours")); // 9 chunks
    b.ajouter(tache("a", 1000));

    auto r = tache_page_segments(b.contexte, "t", 2,
                                 Json::parse(R"([{"debut":118.5,"fin":160,"texte":"au loin"},
                                                 {"debut":151,"fin":152,"texte":"trop tard"},
                                                 {"debut":-1,"fin":2,"texte":"avant"},
                                                 {"debut":5,"fin":4,"texte":"à l'envers"},
                                                 {"debut":5,"fin":6},
                                                 "pas un objet",
                                                 {"debut":"1","fin":2,"texte":"texte du début"},
                                                 {"debut":0,"fin":1,"texte":"a\u0007b"}])"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json({{"fait", 3}, {"total", 9}}));
    auto t = b.lue("t");
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.segments[0], (SegmentTexte{"au loin", 358.5, 390}));
    EXPECT_EQ(t.segments[1], (SegmentTexte{"ab", 240, 241}));

    // Refused reports change nothing.
    struct Refus {
        std::string id;
        std::uint64_t n;
        Json segments;
        std::string erreur;
    };
    for (const auto& c : std::vector<Refus>{{"t", 2, Json::object(), "segments attendus"},
                                            {"t", 9, Json::array(), "morceau hors de la vidéo"},
                                            {"a", 0, Json::array(), "tâche inconnue"},
                                            {"inconnue", 0, Json::array(), "tâche inconnue"}}) {
        auto refus = tache_page_segments(b.contexte, c.id, c.n, c.segments);
        ASSERT_FALSE(refus) << c.erreur;
        EXPECT_EQ(refus.error(), c.erreur);
    }
    EXPECT_EQ(b.lue("t").fait, 3);
    EXPECT_EQ(b.lue("t").segments.size(), 2u);

    // A later chunk first, an earlier one after it: fait keeps the highest; the same chunk
    // twice is kept twice; an empty report only advances.
    EXPECT_EQ(tache_page_segments(b.contexte, "t", 5, Json::parse(R"([{"debut":1,"fin":2,"texte":"cinq"}])"))->at("fait"), 6);
    EXPECT_EQ(tache_page_segments(b.contexte, "t", 1, Json::parse(R"([{"debut":1,"fin":2,"texte":"un"}])"))->at("fait"), 6);
    EXPECT_EQ(tache_page_segments(b.contexte, "t", 1, Json::parse(R"([{"debut":1,"fin":2,"texte":"un"}])"))->at("fait"), 6);
    EXPECT_EQ(tache_page_segments(b.contexte, "t", 7, Json::array())->at("fait"), 8);
    t = b.lue("t");
    ASSERT_EQ(t.segments.size(), 5u);
    EXPECT_EQ(t.segments[2].texte, "cinq");
    EXPECT_EQ(t.segments[2].debut, 601);
    EXPECT_EQ(t.segments[3].texte, "un");
    EXPECT_EQ(t.segments[4].debut, 121);

    // At most 2000 entries of a report are read; texts are cut to 500 characters.
    Json beaucoup = Json::array();
    for (int i = 0; i < 2500; ++i)
        beaucoup.push_back({{"debut", 1}, {"fin", 2}, {"texte", std::string(600, 'x')}});
    ASSERT_TRUE(tache_page_segments(b.contexte, "t", 8, beaucoup));
    t = b.lue("t");
    EXPECT_EQ(t.segments.size(), 2005u);
    EXPECT_EQ(t.segments.back().texte.size(), 500u);
    EXPECT_EQ(t.fait, 9);
}

TEST(TachesPage, EchecMarqueLaTache)
{
    BibliothequeTaches b;
    b.ajouter(tache("f", 100, "fini"));
    b.ajouter(tache("e", 100, "encours"));
    ASSERT_TRUE(tache_page_segments(b.contexte, "e", 0, Json::parse(R"([{"debut":1,"fin":2,"texte":"x"}])")));
    tache_page_echec(b.contexte, "personne", "rien");
    EXPECT_EQ(b.lue("f").etat, "fini");
    EXPECT_EQ(b.lue("e").etat, "encours");

    tache_page_echec(b.contexte, "f", std::string(300, 'm') + "\n");
    EXPECT_EQ(b.lue("f").etat, "erreur");
    EXPECT_EQ(b.lue("f").erreur, std::string(200, 'm'));
    tache_page_echec(b.contexte, "e", "modèle\u0001 absent");
    EXPECT_EQ(b.lue("e").erreur, "modèle absent");
    EXPECT_TRUE(b.lue("e").segments.empty());
}

TEST(TachesPage, MorceauCoupeParFfmpeg)
{
    EXPECT_EQ(tache_morceau_arguments("/v/film.mkv", 1, 3),
              (std::vector<std::string>{"-v", "error", "-ss", "360", "-t", "120", "-protocol_whitelist", "file",
                                        "-format_whitelist",
                                        "mov,matroska,avi,mpegts,mpegtsraw,asf,flv,ogg,mpeg,mpegvideo,rm,mxf", "-i",
                                        "/v/film.mkv", "-map", "0:a:1", "-vn", "-sn", "-ac", "1", "-ar", "16000",
                                        "-c:a", "pcm_s16le", "-f", "wav", "-"}));
    EXPECT_EQ(tache_morceau_arguments("/v/film.mkv", 0, 0)[3], "0");

    BibliothequeTaches b;
    const fs::path video = b.racine / "Films" / "film.mkv";
    // 500 s of stereo sound at 44.1 kHz under a tiny picture: chunk 3 is a whole 120 s.
    const std::string fabrication =
        "ffmpeg -v error -y -f lavfi -i color=c=blue:size=32x32:rate=1 -f lavfi -i sine=frequency=440:sample_rate=44100 "
        "-filter_complex '[1:a]pan=stereo|c0=c0|c1=c0[a]' -map 0:v -map '[a]' -t 500 -c:v mpeg4 -c:a aac '" +
        video.string() + "'";
    ASSERT_EQ(std::system(fabrication.c_str()), 0);
    fs::create_directories(b.racine / "Ailleurs");
    fs::copy_file(video, b.racine / "Ailleurs" / "autre.mkv");

    auto t = tache("t", 500, "encours");
    ASSERT_EQ(t.total, 5u);
    b.ajouter(t);
    auto fuite = tache("fuite", 500, "encours");
    fuite.id = "fuite";
    fuite.chemin = "Films/../Ailleurs/autre.mkv";
    b.ajouter(fuite);
    b.ajouter(tache("attente", 500));

    auto wav = tache_page_morceau(b.contexte, "t", 3);
    ASSERT_TRUE(wav) << wav.error();
    const fs::path fichier = b.racine / "morceau.wav";
    std::ofstream(fichier, std::ios::binary).write(wav->data(), static_cast<std::streamsize>(wav->size()));
    auto sonde = Json::parse(sortie_de("ffprobe -v error -show_streams -show_format -of json '" + fichier.string() + "'"));
    ASSERT_EQ(sonde["streams"].size(), 1u) << sonde.dump();
    const auto& flux = sonde["streams"][0];
    EXPECT_EQ(flux["codec_name"], "pcm_s16le");
    EXPECT_EQ(flux["sample_rate"], "16000");
    EXPECT_EQ(flux["channels"], 1);
    const double duree = std::stod(sonde["format"]["duration"].get<std::string>());
    EXPECT_GT(duree, 119.0);
    // 120 s, give or take the few samples the resampler adds at the end (0.4 ms here).
    EXPECT_LE(duree, 120.001) << sonde["format"]["duration"];

    // The last chunk is what is left of the video.
    auto dernier = tache_page_morceau(b.contexte, "t", 4);
    ASSERT_TRUE(dernier) << dernier.error();
    EXPECT_LT(dernier->size(), wav->size());

    struct Refus {
        std::string id;
        std::uint64_t n;
        std::string erreur;
    };
    for (const auto& c : std::vector<Refus>{{"t", 5, "morceau hors de la vidéo"},
                                            {"attente", 0, "tâche inconnue"},
                                            {"inconnue", 0, "tâche inconnue"},
                                            {"fuite", 0, "vidéo introuvable"}}) {
        auto r = tache_page_morceau(b.contexte, c.id, c.n);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error(), c.erreur);
    }
    mediatheque_verrouiller(b.contexte)->outils.reset();
    EXPECT_EQ(tache_page_morceau(b.contexte, "t", 0).error(), "ffmpeg absent");
}

} // namespace
} // namespace zizuze::mediatheque
