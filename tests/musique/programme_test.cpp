// The music scheme and the gain commands through the program's own pieces: the framework
// on its headless backend, the real command table behind the access check, the Musique
// state and the scheme's server, with files made by ffmpeg and sox.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "gabarits.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/schema/schema_musique.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
namespace gabarit = zizuze::test::musique;
using nlohmann::json;

namespace {

test::ReglagesEssai reglages_schema()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<Musique>();
        c.schema_asynchrone("vozezurozezuz", servir_schema_musique);
    };
    return r;
}

struct Reponse {
    int statut = 0;
    std::map<std::string, std::string> entetes;
    std::vector<std::uint8_t> corps;
};

Reponse demander(test::AppliEssai& essai, const std::string& fenetre, const std::string& chemin,
                 std::optional<std::string> plage = std::nullopt, const std::string& methode = "GET")
{
    cadre::RequeteHttp q;
    q.methode = methode;
    q.uri = "vozezurozezuz://localhost" + chemin;
    if (plage)
        q.entetes.emplace_back("Range", *plage);
    auto r = essai.moteur().requete_schema("vozezurozezuz", fenetre, std::move(q)).get();
    Reponse rep{r.statut, {}, std::move(r.corps)};
    for (auto& [n, v] : r.entetes)
        rep.entetes[n] = v;
    return rep;
}

// The PCM of a WAV stream: what follows the "data" chunk header.
std::string pcm(const std::string& wav)
{
    auto p = wav.find("data");
    return p == std::string::npos ? std::string() : wav.substr(p + 8);
}

} // namespace

TEST(MusiqueProgramme, SchemaEtCommandes)
{
    test::AppliEssai essai(reglages_schema());
    essai.fenetre("musique");
    essai.fenetre("musique-mini");
    essai.fenetre("main");
    auto etat = essai.appli().etat<Musique>();
    ASSERT_TRUE(etat);

    test::DossierTemporaire d;
    gabarit::mp3_long(d / "longue.mp3");
    ASSERT_EQ(test::executer({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", (d / "son.aiff").string(), "synth",
                              "1.5", "sine", "440"})
                  .code,
              0);
    auto pochettes = dossier_pochettes();
    CachePochettes cache;
    auto mp3 = musique_lire_fichier(d / "longue.mp3", *pochettes, cache);
    auto aiff = musique_lire_fichier(d / "son.aiff", *pochettes, cache);
    ASSERT_TRUE(mp3 && aiff);
    aiff->dureeMs = 0; // not learned yet
    ASSERT_TRUE(avec_index(*etat, [&](IndexMusique& i) {
        i.titres.push_back(*mp3);
        i.titres.push_back(*aiff);
    }));
    ASSERT_TRUE(enregistrer_index_musique(*etat));
    const std::uint64_t taille = fs::file_size(d / "longue.mp3");
    ASSERT_GT(taille, 2097152u);

    // A track over 2 MiB from its first byte: the first 2 MiB.
    auto r = demander(essai, "musique", "/t/" + mp3->id, "bytes=0-");
    EXPECT_EQ(r.statut, 206);
    EXPECT_EQ(r.entetes["Content-Range"], "bytes 0-2097151/" + std::to_string(taille));
    EXPECT_EQ(r.entetes["Content-Length"], "2097152");
    EXPECT_EQ(r.entetes["Content-Type"], "audio/mpeg");
    EXPECT_EQ(r.entetes["Cache-Control"], "no-store");
    EXPECT_EQ(r.corps.size(), 2097152u);
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.begin() + 3), "ID3");
    // The same with an extension, an encoded slash, doubled slashes; a range at the end.
    for (auto chemin : {"/t/" + mp3->id + ".mp3", "/t%2F" + mp3->id, "/t%2f" + mp3->id, "//t/" + mp3->id})
        EXPECT_EQ(demander(essai, "musique", chemin, "bytes=0-").statut, 206) << chemin;
    r = demander(essai, "musique", "/t/" + mp3->id, "bytes=-10");
    EXPECT_EQ(r.entetes["Content-Range"],
              "bytes " + std::to_string(taille - 10) + "-" + std::to_string(taille - 1) + "/" + std::to_string(taille));
    r = demander(essai, "musique", "/t/" + mp3->id, "bytes=" + std::to_string(taille) + "-");
    EXPECT_EQ(r.statut, 416);
    EXPECT_EQ(r.entetes["Content-Range"], "bytes */" + std::to_string(taille));
    EXPECT_EQ(demander(essai, "musique", "/t/" + mp3->id, "octets=0-").statut, 416);
    EXPECT_EQ(demander(essai, "musique", "/t/" + mp3->id).statut, 206);
    EXPECT_EQ(demander(essai, "musique", "/t/" + mp3->id, std::nullopt, "OPTIONS").statut, 204);

    // Refusals: other windows, the mini player for audio, malformed paths.
    std::string majuscules = mp3->id;
    for (auto& c : majuscules)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(demander(essai, "main", "/t/" + mp3->id).statut, 403);
    EXPECT_EQ(demander(essai, "musique-mini", "/t/" + mp3->id).statut, 403);
    for (auto chemin : {"/t/" + majuscules, "/tt/" + mp3->id, "/x/" + mp3->id, "/t" + mp3->id, std::string("/t/abc")})
        EXPECT_EQ(demander(essai, "musique", chemin).statut, 404) << chemin;

    // Covers: both windows, whole, cached for a day.
    std::vector<std::uint8_t> image{0x89, 'P', 'N', 'G', 1, 2, 3};
    auto pochette = ranger_pochette(*pochettes, image);
    ASSERT_TRUE(pochette);
    r = demander(essai, "musique-mini", "/p/" + *pochette);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.entetes["Content-Type"], "image/png");
    EXPECT_EQ(r.entetes["Cache-Control"], "max-age=86400");
    EXPECT_EQ(r.corps, image);
    EXPECT_EQ(demander(essai, "musique-mini", "/p/ffffffffffffffff").statut, 404);

    // Karaoke with only a studio file.
    auto studio = musique_chemin_studio(*etat, mp3->id);
    fs::create_directories(studio->parent_path());
    test::ecrire_fichier(*studio, "RIFF....WAVE");
    r = demander(essai, "musique", "/k/" + mp3->id);
    EXPECT_EQ(r.statut, 206);
    EXPECT_EQ(r.entetes["Content-Type"], "audio/wav");
    EXPECT_EQ(demander(essai, "musique", "/v/" + mp3->id).statut, 404);
    // A recorded take, karaoke stems (the accompaniment first, the voice apart).
    fs::path magasin = *dossier_musique();
    fs::create_directories(magasin / "enregistrements");
    fs::create_directories(magasin / "karaoke");
    test::ecrire_fichier(magasin / "enregistrements" / (mp3->id + ".m4a"), "prise");
    test::ecrire_fichier(magasin / "karaoke" / (mp3->id + ".acc.webm"), "accompagnement");
    test::ecrire_fichier(magasin / "karaoke" / (mp3->id + ".voix.webm"), "voix");
    r = demander(essai, "musique", "/e/" + mp3->id);
    EXPECT_EQ(r.entetes["Content-Type"], "audio/mp4");
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.end()), "prise");
    r = demander(essai, "musique", "/k/" + mp3->id);
    EXPECT_EQ(r.entetes["Content-Type"], "audio/webm");
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.end()), "accompagnement");
    r = demander(essai, "musique", "/v/" + mp3->id);
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.end()), "voix");
    EXPECT_EQ(demander(essai, "musique-mini", "/v/" + mp3->id).statut, 403);

    // An AIFF track plays as WAV, converted once; its duration is learned and saved.
    auto g0 = generation_musique();
    r = demander(essai, "musique", "/t/" + aiff->id, "bytes=0-");
    EXPECT_EQ(r.statut, 206);
    EXPECT_EQ(r.entetes["Content-Type"], "audio/wav");
    EXPECT_EQ(generation_musique(), g0 + 1);
    fs::path copie = *dossier_musique() / "conversions" / (aiff->id + "-" + std::to_string(aiff->taille) + ".wav");
    ASSERT_TRUE(fs::exists(copie));
    auto attendu = test::executer({"sox", (d / "son.aiff").string(), "-t", "wav", "-"});
    ASSERT_EQ(attendu.code, 0);
    std::string wav = test::lire_fichier(copie);
    EXPECT_EQ(wav.size(), 44 + pcm(attendu.sortie).size()); // plain header for 16-bit stereo
    EXPECT_TRUE(pcm(wav) == pcm(attendu.sortie));
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.end()), wav);
    auto index = json::parse(test::lire_fichier(*dossier_musique() / "index.json"));
    EXPECT_EQ(index["titres"][1]["dureeMs"], 1500);
    EXPECT_EQ(demander(essai, "musique", "/t/" + aiff->id).statut, 206);
    EXPECT_EQ(generation_musique(), g0 + 1); // nothing new to save

    // The gain commands through the dispatcher.
    auto c = essai.appeler("musique", "musique_retenir_gain", json{{"id", mp3->id}, {"gain", 0.125}});
    ASSERT_NE(c.sorte, cadre::ReponseIpc::Sorte::erreur) << c.erreur;
    index = json::parse(test::lire_fichier(*dossier_musique() / "index.json"));
    EXPECT_EQ(index["titres"][0]["gainMesure"].get<double>(), static_cast<double>(0.13f));
    EXPECT_EQ(essai.appeler("musique", "musique_retenir_gain", json{{"id", mp3->id}, {"gain", 30.01}}).erreur,
              "gain refusé");
    EXPECT_EQ(essai.appeler("musique", "musique_retenir_gain", json{{"id", mp3->id}, {"gain", "1"}}).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    auto g1 = generation_musique();
    c = essai.appeler("musique", "musique_retenir_gain", json{{"id", majuscules}, {"gain", 1}});
    ASSERT_NE(c.sorte, cadre::ReponseIpc::Sorte::erreur) << c.erreur;
    EXPECT_EQ(generation_musique(), g1);
    EXPECT_EQ(essai.appeler("musique-mini", "musique_sortie_audio", json::object()).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    c = essai.appeler("musique", "musique_sortie_audio", json::object());
    ASSERT_NE(c.sorte, cadre::ReponseIpc::Sorte::erreur) << c.erreur;
}
