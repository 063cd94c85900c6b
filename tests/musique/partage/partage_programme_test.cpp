// The real brenza-desktop on the headless backend with a music folder picked by its main
// window, music sharing on and the ticket key installed; then curl as the owner's phone and
// as another account's device: converted streams read back by ffprobe, the limit of three
// conversions, and a share withdrawn while its stream runs.
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "comptes_essai.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

using essai_partage::AMI;
using essai_partage::PROPRIO;

namespace {

constexpr const char* PARTAGE = "0f0f0f0f-1111-2222-3333-444444444444";

std::string corps(const std::string& reponse)
{
    const auto fin = reponse.find("\r\n\r\n");
    return fin == std::string::npos ? std::string() : reponse.substr(fin + 4);
}

std::string entete(const std::string& reponse, const std::string& nom)
{
    const auto tete = reponse.substr(0, reponse.find("\r\n\r\n"));
    const auto i = tete.find("\r\n" + nom + ": ");
    if (i == std::string::npos)
        return {};
    const auto debut = i + 4 + nom.size();
    return tete.substr(debut, tete.find("\r\n", debut) - debut);
}

void ffmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> a{"ffmpeg", "-v", "error", "-y"};
    a.insert(a.end(), args.begin(), args.end());
    const auto r = test::executer(a);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

// codec_name and format_name of the first audio stream.
std::pair<std::string, std::string> sonder(const fs::path& f)
{
    const auto r = test::executer({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=codec_name:format=format_name", "-of", "json", f.string()});
    auto v = json::parse(r.sortie, nullptr, false);
    if (v.is_discarded() || !v.contains("streams") || v["streams"].empty())
        return {};
    return {v["streams"][0].value("codec_name", ""), v["format"].value("format_name", "")};
}

// Full path of a program on PATH (a launch does not search it).
std::string sur_le_chemin(const std::string& nom)
{
    std::string_view chemins = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
    while (!chemins.empty()) {
        const auto dp = chemins.find(':');
        const auto candidat = fs::path(chemins.substr(0, dp)) / nom;
        if (::access(candidat.c_str(), X_OK) == 0)
            return candidat.string();
        if (dp == std::string_view::npos)
            break;
        chemins.remove_prefix(dp + 1);
    }
    return nom;
}

} // namespace

TEST(ProgrammePartageMusique, FluxConvertisLimiteEtRetraitDePartage)
{
    if (!test::outil_present("ffmpeg") || !test::outil_present("ffprobe") || !test::outil_present("curl"))
        GTEST_SKIP() << "ffmpeg, ffprobe et curl requis";
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    const auto musique = env.home() / "Musique";
    fs::create_directories(musique / "Rock");
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "320k",
            (musique / "Rock" / "long.mp3").string()});
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=20", "-ac", "2", "-c:a", "flac",
            (musique / "piste.flac").string()});

    std::array<std::uint8_t, 32> cle{};
    cle.fill(5);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + musique.string() + "\n" +
                    "appeler main musique_reglages_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"musique\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main musique_partages_garder {\"compte\":\"" + PROPRIO + "\",\"ids\":[]}\n"
                    "appeler main ecrans_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 5; }, 60s))
        << test::lire_fichier(journal);
    const auto l = test::lignes_fichier(reponses);
    auto garder = json::parse(l[3]);
    ASSERT_EQ(garder["valeur"]["compte"], PROPRIO) << l[3];
    auto etat = json::parse(l[4]).value("valeur", json::object());
    ASSERT_EQ(etat["enService"], true) << l[4] << test::lire_fichier(journal);
    const auto base = "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/musique/";
    const auto proprio = "authorization: Bearer " + etat["jetonDepot"].get<std::string>();
    const auto curl = [&](std::vector<std::string> args) {
        std::vector<std::string> a{"curl", "-sk", "-i", "--max-time", "60"};
        a.insert(a.end(), args.begin(), args.end());
        return test::executer(a).sortie;
    };
    // Head on the standard output, body into a file.
    const auto telecharger = [&](const std::string& url, const std::string& credit, const fs::path& fichier) {
        return test::executer({"curl", "-sk", "--max-time", "60", "-H", credit, "-D", "-", "-o", fichier.string(), url}).sortie;
    };

    // The library is indexed in the background: wait for both tracks.
    json catalogue;
    ASSERT_TRUE(test::attendre(
        [&] {
            catalogue = json::parse(corps(curl({base + "catalogue", "-H", proprio})), nullptr, false);
            return !catalogue.is_discarded() && catalogue["titres"].size() == 2;
        },
        60s))
        << catalogue.dump() << test::lire_fichier(journal);
    std::string mp3, flac;
    for (const auto& t : catalogue["titres"]) {
        (t["f"] == "mp3" ? mp3 : flac) = t["id"].get<std::string>();
        if (t["f"] == "mp3") {
            EXPECT_EQ(t["kbps"], 320);
        }
    }
    ASSERT_FALSE(mp3.empty() || flac.empty()) << catalogue.dump();

    // A 320 kbps MP3 on a weak network: AAC at 128.
    const auto aac = env.temporaire() / "faible.aac";
    auto r = telecharger(base + "flux?t=" + mp3 + "&reseau=faible", proprio, aac);
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200")) << r;
    EXPECT_EQ(entete(r, "X-Zizuze-Envoi"), "converti-128") << r;
    EXPECT_EQ(entete(r, "X-Zizuze-Codec"), "aac");
    EXPECT_EQ(entete(r, "Content-Type"), "audio/aac");
    EXPECT_EQ(entete(r, "X-Zizuze-Debut-Ms"), "0");
    EXPECT_EQ(entete(r, "Accept-Ranges"), "none");
    EXPECT_EQ(sonder(aac).first, "aac");

    // A FLAC for a listener that says it plays Opus only: Opus in Ogg.
    const auto opus = env.temporaire() / "piste.opus";
    r = telecharger(base + "flux?t=" + flac + "&formats=opus", proprio, opus);
    EXPECT_EQ(entete(r, "Content-Type"), "audio/ogg; codecs=opus") << r;
    EXPECT_EQ(entete(r, "X-Zizuze-Envoi"), "converti-256");
    EXPECT_EQ(sonder(opus), (std::pair<std::string, std::string>{"opus", "ogg"}));

    // Three slow listeners hold the three conversions: the fourth is turned away.
    std::vector<std::unique_ptr<test::Lancement>> lents;
    for (int i = 0; i < 3; ++i) {
        // The body file grows once the conversion streams (curl buffers its header file).
        const auto recu = env.temporaire() / ("lent-" + std::to_string(i));
        lents.push_back(std::make_unique<test::Lancement>(
            std::vector<std::string>{sur_le_chemin("curl"), "-sk", "--limit-rate", "20k", "-H", proprio, "-o", recu.string(),
                                     base + "flux?t=" + mp3 + "&reseau=faible"},
            env.temporaire() / "curl.txt"));
        ASSERT_TRUE(test::attendre([&] { return fs::exists(recu) && fs::file_size(recu) > 0; }, 30s));
    }
    r = curl({base + "flux?t=" + mp3 + "&reseau=faible", "-H", proprio});
    EXPECT_TRUE(r.starts_with("HTTP/1.1 503")) << r.substr(0, 300);
    EXPECT_EQ(json::parse(corps(r), nullptr, false).value("code", ""), "CONVERSIONS_PLEINES") << r;
    lents.clear();

    // A folder share given from the owner's phone, then streamed with a ticket and withdrawn.
    auto dossiers = json::parse(corps(curl({base + "dossiers", "-H", proprio})), nullptr, false);
    std::string rock;
    for (const auto& d : dossiers["dossiers"])
        if (d["n"] == "Musique \u203a Rock")
            rock = d["c"].get<std::string>();
    ASSERT_FALSE(rock.empty()) << dossiers.dump();
    const json partage{{"id", PARTAGE}, {"destinataire", AMI}, {"cible", rock}, {"sorte", "dossier"}, {"telechargement", false}};
    r = curl({base + "partages", "-H", proprio, "-H", "content-type: application/json", "--data-binary",
              json{{"partage", partage}}.dump()});
    ASSERT_TRUE(r.ends_with("{\"ok\":true}")) << r;

    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const auto charge = coquille::base64url_sans_bourrage(
        json{{"v", 1}, {"i", t - 10}, {"x", t + 3000}, {"s", PARTAGE}, {"u", AMI}, {"o", PROPRIO}, {"c", rock},
             {"k", "dossier"}, {"t", true}}.dump());
    const auto billet = "pm1." + charge + "." +
                        coquille::base64url_sans_bourrage(coquille::empreinte_hmac(cle, {std::string_view("pm1."), std::string_view(charge)}));
    const auto ami = "x-zizuze-musique: " + billet;
    auto vu = json::parse(corps(curl({base + "catalogue", "-H", ami})), nullptr, false);
    ASSERT_EQ(vu["titres"].size(), 1u) << vu.dump();
    EXPECT_EQ(vu["titres"][0]["id"], mp3);
    EXPECT_EQ(vu["telechargement"], false);
    EXPECT_TRUE(curl({base + "flux?t=" + flac, "-H", ami}).starts_with("HTTP/1.1 404"));

    const auto recu = env.temporaire() / "ami.aac";
    test::Lancement ecoute({sur_le_chemin("curl"), "-sk", "--limit-rate", "1M", "-H", ami, "-o", recu.string(),
                            base + "flux?t=" + mp3 + "&reseau=faible"},
                           env.temporaire() / "curl-ami.txt");
    ASSERT_TRUE(test::attendre([&] { return fs::exists(recu) && fs::file_size(recu) > 0; }, 30s));
    EXPECT_FALSE(ecoute.fin(500ms)) << "the stream should still run";
    r = curl({base + "partages", "-H", proprio, "--data-binary", json{{"retirer", PARTAGE}}.dump()});
    ASSERT_TRUE(r.ends_with("{\"ok\":true}")) << r;
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_TRUE(ecoute.fin(1s)) << "the stream of a withdrawn share goes on";
    std::printf("flux arrêté %lld ms après le retrait\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut).count()));
    EXPECT_TRUE(curl({base + "catalogue", "-H", ami}).starts_with("HTTP/1.1 403"));
}
