// A subtitle task from end to end in the real brenza-desktop, headless: a phone (curl against
// the LAN server) asks for subtitles of a shared video; the main window's script, which only
// learns the task's id from an answer, takes the task, reads its sound chunk, reports the text
// and finishes it; the SRT is then beside the video and the program quits when told, once
// everything before has answered.
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

std::string billet_adulte(const std::array<std::uint8_t, 32>& cle)
{
    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const auto texte = coquille::base64url_sans_bourrage(Json{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}}.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(texte)});
    return "pb1." + texte + "." + coquille::base64url_sans_bourrage(signature);
}

TEST(TacheSousTitresProgramme, DeLaDemandeDuTelephoneAuFichierSrt)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("ffprobe") && test::outil_present("curl"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto partage = env.home() / "Vidéos";
    const auto video = partage / "Films" / "Essai.2020.mkv";
    fs::create_directories(video.parent_path());
    auto f = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=6",
                             "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:v", "libx264", "-preset",
                             "ultrafast", "-c:a", "aac", "-shortest", video.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;

    std::array<std::uint8_t, 32> cle{};
    cle.fill(7);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    const auto journal_scenario = env.temporaire() / "scenario.txt";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_scenario.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + partage.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n"
                    // Waits for the phone's request; the task's id is known from here on.
                    "jusqu-a \"id\" main mediatheque_tache_suivante {} -> t\n"
                    "appeler main mediatheque_tache_morceau {\"id\":\"$t.id\",\"n\":0}\n"
                    "appeler main mediatheque_tache_segments {\"id\":\"$t.id\",\"n\":0,\"segments\":"
                    "[{\"texte\":\"Bonjour à tous\",\"debut\":1,\"fin\":2.5},{\"texte\":\"et bienvenue\",\"debut\":3,\"fin\":4}]}\n"
                    "appeler main mediatheque_tache_finir {\"id\":\"$t.id\"}\n"
                    "appeler main mediatheque_tache_suivante {}\n"
                    "quitter 6\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s))
        << test::lire_fichier(journal);
    auto etat = Json::parse(test::lignes_fichier(reponses)[3]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << etat.dump();
    const std::string base = "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/mediatheque/";
    const std::vector<std::string> adulte{"-H", "authorization: Bearer " + etat["jetonLecture"].get<std::string>(), "-H",
                                          "x-zizuze-profil: " + billet_adulte(cle)};
    auto curl = [&](std::vector<std::string> a) {
        a.insert(a.begin(), {"curl", "-sk", "--max-time", "60"});
        a.insert(a.end(), adulte.begin(), adulte.end());
        return test::executer(a).sortie;
    };

    // The phone finds the film once the library's pass has probed it, then asks for subtitles.
    std::string media;
    ASSERT_TRUE(test::attendre(
        [&] {
            auto c = Json::parse(curl({base + "catalogue"}), nullptr, false);
            if (!c.is_object() || !c["films"].is_array() || c["films"].empty())
                return false;
            media = c["films"][0]["id"].get<std::string>();
            auto r = Json::parse(curl({"-X", "POST", "-H", "content-type: application/json", "--data-binary",
                                       Json{{"accord", 1}, {"media", media}, {"langue", "fr"}}.dump(),
                                       base + "soustitres-ia"}),
                                 nullptr, false);
            return r.is_object() && r.contains("tache");
        },
        300s))
        << test::lire_fichier(journal);

    // The program ends by itself with the code asked, after the last call has answered.
    const auto code = appli.fin(420s);
    ASSERT_EQ(code, 6) << test::lire_fichier(journal);
    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 9u) << test::lire_fichier(journal);
    const auto tache = Json::parse(l[4]).value("valeur", Json());
    ASSERT_TRUE(tache.is_object()) << l[4];
    EXPECT_EQ(tache["id"].get<std::string>().size(), 32u);
    EXPECT_EQ(tache["langue"], "fr");

    // The chunk's sound, raw bytes in the page, is base64 in the answers: a WAV ffprobe reads.
    const auto morceau = Json::parse(l[5]);
    ASSERT_TRUE(morceau.contains("octets")) << l[5].substr(0, 300);
    const auto wav = coquille::base64_decoder(morceau["octets"].get<std::string>());
    ASSERT_TRUE(wav && wav->size() > 44);
    const auto fichier_wav = env.temporaire() / "morceau.wav";
    test::ecrire_fichier(fichier_wav, std::string(wav->begin(), wav->end()));
    const auto sonde = test::executer({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                       "-of", "compact=p=0", fichier_wav.string()});
    EXPECT_EQ(sonde.sortie, "codec_name=pcm_s16le|sample_rate=16000|channels=1\n") << sonde.erreurs;

    EXPECT_EQ(Json::parse(l[6])["valeur"], (Json{{"fait", 1}, {"total", 1}})) << l[6];
    EXPECT_EQ(Json::parse(l[7])["valeur"], (Json{{"ok", true}, {"repliques", 2}})) << l[7];
    EXPECT_EQ(test::lire_fichier(video.parent_path() / "Essai.2020.fr.zizuze.srt"),
              "1\n00:00:01,000 --> 00:00:02,500\nBonjour à tous\n\n2\n00:00:03,000 --> 00:00:04,000\net bienvenue\n\n");
    // Nothing left to take.
    EXPECT_EQ(Json::parse(l[8]), (Json{{"commande", "mediatheque_tache_suivante"}, {"valeur", nullptr}})) << l[8];
    EXPECT_TRUE(test::lire_fichier(journal_scenario).ends_with("sortie\n"));
}

} // namespace
