// The real brenza-desktop on the headless backend, fresh data folder, driven as its main
// window's page drives it: a shared folder picked in the (scripted) folder dialog, sharing
// switched on, the ticket key installed, the status view read; then curl as a screen and as
// a phone against the server it runs (own network namespace, RESEAU_PROPRE in CMakeLists.txt).
#include "client_tls.hpp"
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string corps(const std::string& reponse)
{
    const auto fin = reponse.find("\r\n\r\n");
    return fin == std::string::npos ? std::string() : reponse.substr(fin + 4);
}

TEST(ProgrammeEcrans, PartageDepuisLaFenetrePrincipalePuisEcransEtTelephone)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    const auto partage = env.home() / "Vidéos";
    fs::create_directories(partage / "Saison 1");
    fs::create_directories(env.home() / "ailleurs");
    std::string film(1000, '\0');
    std::mt19937 hasard(7);
    for (auto& c : film)
        c = static_cast<char>(hasard());
    test::ecrire_fichier(partage / "film.mp4", film);
    test::ecrire_fichier(partage / ".cache.mp4", "x");
    test::ecrire_fichier(partage / "notes.pdf", "x");
    fs::create_symlink(env.home() / "ailleurs", partage / "lien");

    std::array<std::uint8_t, 32> cle{};
    cle.fill(9);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + partage.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n");

    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());

    test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s);
    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 4u) << test::lire_fichier(journal);
    auto ajout = json::parse(l[0]); // not const: a missing key reads as null, never aborts
    ASSERT_TRUE(ajout.contains("valeur")) << l[0];
    EXPECT_EQ(ajout["valeur"]["enService"], true);
    EXPECT_EQ(json::parse(l[2])["valeur"], (json{{"ok", true}})) << l[1] << "\n" << l[2];
    auto etat = json::parse(l[3]).value("valeur", json::object());
    ASSERT_EQ(etat["enService"], true) << l[3];
    EXPECT_EQ(etat["racines"].size(), 1u);
    const auto port = std::to_string(etat["port"].get<int>());
    const auto lecture = etat["jetonLecture"].get<std::string>();
    const auto depot = etat["jetonDepot"].get<std::string>();
    // The status view, tokens and all, never reaches the log.
    EXPECT_EQ(test::lire_fichier(journal).find(lecture), std::string::npos);

    // An adult profile ticket, as the site would sign it with the key installed above.
    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const auto charge = coquille::base64url_sans_bourrage(json{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}}.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(charge)});
    const auto billet = "pb1." + charge + "." + coquille::base64url_sans_bourrage(signature);
    const auto base = "https://127.0.0.1:" + port + "/zizuze/v1/";
    const auto curl = [&](std::vector<std::string> args) {
        std::vector<std::string> a{"curl", "-sk", "-i", "--max-time", "30"};
        a.insert(a.end(), args.begin(), args.end());
        return test::executer(a).sortie;
    };

    auto r = curl({base + "liste", "-H", "authorization: Bearer " + lecture, "-H", "x-zizuze-profil: " + billet});
    ASSERT_TRUE(r.starts_with("HTTP/1.1 200 OK")) << r;
    auto liste = json::parse(corps(r));
    ASSERT_EQ(liste["elements"].size(), 2u) << liste.dump(); // no dot-file, link or PDF
    EXPECT_EQ(liste["elements"][0]["nom"], "Saison 1");
    EXPECT_EQ(liste["elements"][0]["type"], "dossier");
    EXPECT_EQ(liste["elements"][1]["nom"], "film.mp4");
    EXPECT_EQ(liste["elements"][1]["type"], "video");

    r = curl({base + "fichier?f=" + liste["elements"][1]["id"].get<std::string>(), "-H",
              "authorization: Bearer " + lecture, "-H", "x-zizuze-profil: " + billet, "-H", "Range: bytes=900-"});
    EXPECT_TRUE(r.starts_with("HTTP/1.1 206 Partial Content")) << r.substr(0, 300);
    EXPECT_EQ(corps(r), film.substr(900));

    test::ecrire_fichier(env.temporaire() / "envoi.mp4", film.substr(0, 500));
    r = curl({base + "depot?nom=envoi.mp4", "-H", "authorization: Bearer " + depot, "--data-binary",
              "@" + (env.temporaire() / "envoi.mp4").string()});
    EXPECT_TRUE(r.ends_with("{\"nom\":\"envoi.mp4\",\"ok\":true}")) << r;
    EXPECT_EQ(test::lire_fichier(partage / "Depuis mon téléphone" / "envoi.mp4"), film.substr(0, 500));

    // A phone asking twice keeps its connection to the running program.
    const auto deux = test::executer({"curl", "-sk", "--max-time", "30", "-w", "%{http_code} %{num_connects}\n", "-H",
                                      "authorization: Bearer " + lecture, "-H", "x-zizuze-profil: " + billet, "-o",
                                      "/dev/null", base + "liste", "-o", "/dev/null", base + "info"})
                          .sortie;
    EXPECT_EQ(deux, "200 1\n200 0\n");

    // Any LAN client, 100 times each: broken TLS greetings, handshakes the server refuses
    // (TLS 1.1), plain HTTP. The journal says each kind once; the rest waits for the summary.
    const auto avant = test::lire_fichier(journal).size();
    const auto p = static_cast<std::uint16_t>(std::stoi(port));
    const auto brut = [&](const std::string& octets) {
        const int fd = test::connecter(p);
        if (fd < 0)
            return false;
        (void)::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char t[4096];
        while (::recv(fd, t, sizeof t, 0) > 0) {
        }
        ::close(fd);
        return true;
    };
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(brut(std::string("\x16\x03\x01\x00\x08nimporte", 13)));
        EXPECT_TRUE(brut("GET /zizuze/v1/info HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    test::executer({"sh", "-c", "for i in $(seq 100); do openssl s_client -connect 127.0.0.1:" + port +
                                    " -tls1_1 </dev/null >/dev/null 2>&1; done"});
    // The last connection's line has had time to come.
    std::this_thread::sleep_for(1s);
    const auto attaque = test::lire_fichier(journal).substr(avant);
    const auto compter = [&](const std::string& motif) {
        std::size_t n = 0;
        for (std::size_t i = 0; (i = attaque.find(motif, i)) != std::string::npos; ++i)
            ++n;
        return n;
    };
    EXPECT_EQ(compter("connexion chiffrée"), 1u) << attaque.substr(0, 3000);
    EXPECT_EQ(compter("parle en clair"), 1u) << attaque.substr(0, 3000);
    EXPECT_LE(compter("écrans : "), 2u) << attaque.substr(0, 3000);
}

// Names with a line break, a tab, a backslash or a colon, listed by the server: each is served
// by the id its listing gave, with its own bytes.
TEST(ProgrammeEcrans, UnNomAvecSautDeLigneSeSertParSonIdentifiant)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto partage = env.home() / "Vid\u00e9os";
    const std::map<std::string, std::string> contenus{{"Saut\nde ligne.mp4", "saut de ligne"},
                                                      {"Tab\tulation.mp4", "tabulation"},
                                                      {"Back\\slash.mp4", "barre oblique inverse"},
                                                      {"R\u00e9union 10:30.mp4", "deux-points"}};
    for (const auto& [nom, contenu] : contenus)
        test::ecrire_fichier(partage / nom, contenu);

    std::array<std::uint8_t, 32> cle{};
    cle.fill(4);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + partage.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s);
    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 4u) << test::lire_fichier(journal);
    auto etat = json::parse(l[3]).value("valeur", json::object());
    ASSERT_EQ(etat["enService"], true) << l[3];

    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const auto charge = coquille::base64url_sans_bourrage(json{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}}.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(charge)});
    const auto billet = "pb1." + charge + "." + coquille::base64url_sans_bourrage(signature);
    const auto base = "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/";
    const auto curl = [&](const std::string& url) {
        return test::executer({"curl", "-sk", "-i", "--max-time", "30", url, "-H",
                               "authorization: Bearer " + etat["jetonLecture"].get<std::string>(), "-H",
                               "x-zizuze-profil: " + billet})
            .sortie;
    };
    auto r = curl(base + "liste");
    ASSERT_TRUE(r.starts_with("HTTP/1.1 200 OK")) << r;
    auto liste = json::parse(corps(r));
    ASSERT_EQ(liste["elements"].size(), contenus.size()) << liste.dump();
    for (const auto& e : liste["elements"]) {
        const auto nom = e["nom"].get<std::string>();
        ASSERT_TRUE(contenus.contains(nom)) << nom;
        r = curl(base + "fichier?f=" + e["id"].get<std::string>());
        EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK")) << nom << "\n" << r.substr(0, 300);
        EXPECT_EQ(corps(r), contenus.at(nom)) << nom;
    }
}

} // namespace
