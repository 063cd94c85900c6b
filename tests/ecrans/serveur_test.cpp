// The server for real on 127.0.0.1 (own network namespace): curl and openssl s_client as
// clients, a bare TLS client for the heads curl would never send.
#include "client_tls.hpp"
#include "coquille/texte.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/serveur/depot.hpp"
#include "ecrans/serveur/fichiers.hpp"
#include "ecrans/reglages.hpp"
#include "ecrans/table_identifiants.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace zizuze::ecrans;
using namespace std::chrono_literals;
using zizuze::test::connecter;
using zizuze::test::executer;
using nlohmann::json;

namespace {

std::string octets_au_hasard(std::size_t n)
{
    std::mt19937_64 g(42);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(g());
    return s;
}

// Runs its action however the test ends (process-wide hooks put back to empty).
struct ALaFin {
    std::function<void()> action;
    ~ALaFin() { action(); }
};

// Thread ids of the server's connection threads (their names are cut to 15 bytes).
std::vector<pid_t> fils_de_connexion()
{
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
        std::string nom;
        try {
            nom = zizuze::test::lire_fichier(e.path() / "comm");
        } catch (...) {
            continue; // the thread ended meanwhile
        }
        if (nom.starts_with("ecrans-connex"))
            ids.push_back(static_cast<pid_t>(std::stol(e.path().filename().string())));
    }
    return ids;
}

class ServeurEcrans : public ::testing::Test {
protected:
    zizuze::test::EnvironnementIsole env;
    fs::path partage;
    std::array<std::uint8_t, 32> cle{};
    std::string lecture, depot;
    Ecrans ecrans;

    void SetUp() override
    {
        env.definir("LANGUAGE", std::nullopt);
        env.definir("LC_ALL", "fr_FR.UTF-8");
        partage = env.home() / "Vidéos";
        fs::create_directories(partage);
        cle.fill(7);
    }

    void demarrer()
    {
        auto g = verrouiller_ecrans(ecrans).value();
        charger_reglages_ecrans(*g);
        g->reglages.actif = true;
        g->reglages.dossiers = {DossierEcrans{"Vidéos", partage, true, false}};
        ASSERT_TRUE(completer_cles_ecrans(*g));
        g->reglages.cleBillets = zizuze::coquille::base64url_sans_bourrage(cle);
        g->cle_billets->ecrire(CleBillets{cle, 0});
        ASSERT_TRUE(enregistrer_reglages_ecrans(*g));
        lecture = g->reglages.jetonLecture;
        depot = g->reglages.jetonDepot;
        demarrer_serveur_ecrans(*g);
        ASSERT_TRUE(g->serveur) << g->erreur.value_or("");
    }

    std::uint16_t port()
    {
        auto g = verrouiller_ecrans(ecrans).value();
        return g->serveur->port;
    }
    ContexteServeur& contexte()
    {
        auto g = verrouiller_ecrans(ecrans).value();
        return *g->serveur->contexte;
    }
    std::string url(const std::string& chemin) { return "https://127.0.0.1:" + std::to_string(port()) + chemin; }

    std::string billet(const json& charge)
    {
        const auto p = zizuze::coquille::base64url_sans_bourrage(charge.dump());
        const auto s = zizuze::coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(p)});
        return "pb1." + p + "." + zizuze::coquille::base64url_sans_bourrage(s);
    }
    std::string billet_adulte()
    {
        const auto t = static_cast<std::int64_t>(std::time(nullptr));
        return billet(json{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}});
    }

    zizuze::test::ResultatCommande curl(std::vector<std::string> args)
    {
        std::vector<std::string> a{"curl", "-sk", "-i", "--max-time", "30"};
        a.insert(a.end(), args.begin(), args.end());
        return executer(a);
    }
};

TEST_F(ServeurEcrans, HttpEnClairRecoit426)
{
    demarrer();
    auto r = executer({"curl", "-si", "--max-time", "20", "http://127.0.0.1:" + std::to_string(port()) + "/zizuze/v1/info"});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 426 Upgrade Required\r\n")) << r.sortie;
    EXPECT_NE(r.sortie.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(r.sortie.ends_with("\r\n\r\n{\"erreur\":\"HTTPS exigé : mets à jour l'appli ZIZUZE\"}")) << r.sortie;
}

// A mixed attack: plain HTTP on the TLS port, broken TLS greetings, requests whose sender is
// gone before the answer. Each kind writes its first line, then one summary a minute at most.
TEST_F(ServeurEcrans, AttaqueMelangeeUneLigneParMinuteEtParGenre)
{
    demarrer();
    const auto p = port();
    std::atomic<bool> fin{false};
    std::atomic<int> essais[3] = {0, 0, 0};
    const auto lire_tout = [](int fd) {
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char t[4096];
        while (::recv(fd, t, sizeof t, 0) > 0) {
        }
    };
    const auto attaque = [&](int genre) {
        while (!fin.load()) {
            const int fd = connecter(p);
            if (fd < 0)
                continue;
            if (genre == 0) {
                const std::string r = "GET /zizuze/v1/info HTTP/1.1\r\nHost: x\r\n\r\n";
                (void)::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                lire_tout(fd);
            } else if (genre == 1) {
                const std::string r("\x16\x03\x01\x00\x08nimporte", 13);
                (void)::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                lire_tout(fd);
            } else {
                // Gone at once, with a reset: the answer finds nobody.
                const std::string r = "GET /zizuze/v1/info HTTP/1.1\r\nHost: x\r\n\r\n";
                (void)::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                linger l{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            ::close(fd);
            essais[genre].fetch_add(1);
        }
    };
    testing::internal::CaptureStderr();
    const auto debut = std::chrono::steady_clock::now();
    std::vector<std::thread> fils;
    for (int g = 0; g < 3; ++g)
        fils.emplace_back(attaque, g);
    std::this_thread::sleep_for(4s);
    fin.store(true);
    for (auto& f : fils)
        f.join();
    arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value()); // the last summaries are written at the stop
    const auto journal = testing::internal::GetCapturedStderr();
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - debut);
    for (int g = 0; g < 2; ++g)
        EXPECT_GE(essais[g].load(), 50) << g;
    const auto compter = [&](const std::string& motif) {
        std::size_t n = 0;
        for (std::size_t i = 0; (i = journal.find(motif, i)) != std::string::npos; ++i)
            ++n;
        return n;
    };
    const std::size_t par_minute = 1 + static_cast<std::size_t>(minutes.count());
    struct Genre {
        const char* premiere;
        const char* resume;
    };
    for (const auto& g : {Genre{"parle en clair (appli d'avant le HTTPS) : 426", "connexion(s) en clair (426) en 1 min"},
                          Genre{"connexion chiffrée", "connexion(s) sans TLS possible en 1 min"},
                          Genre{"non envoyée à", "réponse(s) non envoyée(s) en 1 min"}}) {
        EXPECT_LE(compter(g.premiere), 1u + par_minute) << g.premiere << "\n" << journal.substr(0, 3000);
        EXPECT_LE(compter(g.resume), par_minute) << g.resume << "\n" << journal.substr(0, 3000);
    }
    // Whatever line a connection of the attack writes, of whichever kind: said once, then summed up.
    EXPECT_LE(compter("écrans : "), GENRES_LIGNE * (1 + par_minute)) << journal.substr(0, 3000);
    // The first plain-HTTP line is there, whole, once.
    EXPECT_EQ(compter("\nécrans : 127.0.0.1 parle en clair") + journal.starts_with("écrans : 127.0.0.1 parle en clair"),
              1u)
        << journal.substr(0, 3000);
}

TEST_F(ServeurEcrans, CertificatEtVersionsTls)
{
    demarrer();
    const auto adresse = "127.0.0.1:" + std::to_string(port());
    for (const std::string version : {"-tls1_3", "-tls1_2"}) {
        auto r = executer({"openssl", "s_client", "-connect", adresse, version, "-showcerts"}, std::string());
        EXPECT_NE(r.sortie.find("subject=CN = ZIZUZE PC"), std::string::npos) << r.sortie;
        EXPECT_NE(r.sortie.find(version == "-tls1_3" ? "TLSv1.3" : "TLSv1.2"), std::string::npos) << r.sortie;
        const auto debut = r.sortie.find("-----BEGIN CERTIFICATE-----");
        const auto fin = r.sortie.find("-----END CERTIFICATE-----");
        ASSERT_NE(debut, std::string::npos);
        auto texte = executer({"openssl", "x509", "-noout", "-text"}, r.sortie.substr(debut, fin + 25 - debut) + "\n");
        EXPECT_NE(texte.sortie.find("Subject: CN = ZIZUZE PC"), std::string::npos) << texte.sortie;
        EXPECT_NE(texte.sortie.find("Issuer: CN = ZIZUZE PC"), std::string::npos);
        EXPECT_NE(texte.sortie.find("prime256v1"), std::string::npos);
        EXPECT_NE(texte.sortie.find("ecdsa-with-SHA256"), std::string::npos);
        EXPECT_EQ(texte.sortie.find("Alternative Name"), std::string::npos);
    }
    auto vieux = executer({"openssl", "s_client", "-connect", adresse, "-tls1_1"}, std::string());
    EXPECT_EQ(vieux.sortie.find("subject=CN = ZIZUZE PC"), std::string::npos);
}

TEST_F(ServeurEcrans, JetonRefuse401PuisOnziemeRefus429)
{
    demarrer();
    auto r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer faux"});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 401 Unauthorized")) << r.sortie;
    EXPECT_NE(r.sortie.find("WWW-Authenticate: Bearer\r\n"), std::string::npos);
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"jeton refusé\"}"));
    // "bearer" in lower case is no credential either.
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: bearer " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 401")) << r.sortie;
    for (int i = 0; i < 7; ++i)
        curl({url("/zizuze/v1/info")});
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer  " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie; // nine refusals: still open
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer x"}); // the tenth blocks
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 401")) << r.sortie;
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 429 Too Many Requests")) << r.sortie;
    EXPECT_NE(r.sortie.find("Retry-After: 300\r\n"), std::string::npos);
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"trop d'essais, réessaie dans quelques minutes\"}"));
    // An injected clock moved past the block lets the address in again.
    contexte().avance_horloge_ms = 301'000;
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie;
}

TEST_F(ServeurEcrans, PortPrisPasseAuSuivantEtLeRetient)
{
    const int occupe = ::socket(AF_INET, SOCK_STREAM, 0);
    const int oui = 1; // earlier tests leave connections of this port in TIME_WAIT
    ::setsockopt(occupe, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(47800);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(occupe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(occupe, 1), 0);
    demarrer();
    EXPECT_EQ(port(), 47801);
    const auto fichier = json::parse(zizuze::test::lire_fichier(*chemin_reglages_ecrans()));
    EXPECT_EQ(fichier["port"], 47801);
    ::close(occupe);
    // Stopped, the server has given its port back (a restart from the page takes it again).
    arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value());
    const int apres = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(apres, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    a.sin_port = htons(47801);
    EXPECT_EQ(::bind(apres, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    ::close(apres);
}

TEST_F(ServeurEcrans, DixPortsPrisAucunServeur)
{
    std::vector<int> occupes;
    for (std::uint16_t p = 47800; p <= 47809; ++p) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int oui = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "port " << p << " : " << std::strerror(errno);
        ::listen(s, 1);
        occupes.push_back(s);
    }
    {
        auto g = verrouiller_ecrans(ecrans).value();
        charger_reglages_ecrans(*g);
        g->reglages.actif = true;
        g->reglages.dossiers = {DossierEcrans{"Vidéos", partage, true, false}};
        ASSERT_TRUE(completer_cles_ecrans(*g));
        demarrer_serveur_ecrans(*g);
        EXPECT_FALSE(g->serveur);
        ASSERT_TRUE(g->erreur);
        EXPECT_TRUE(g->erreur->starts_with("aucun port libre entre 47800 et 47809 (port 47809 : ")) << *g->erreur;
    }
    for (int s : occupes)
        ::close(s);
}

TEST_F(ServeurEcrans, InfoEtFichierAvecPlage)
{
    std::string contenu = octets_au_hasard(1000);
    zizuze::test::ecrire_fichier(partage / "film.mp4", contenu);
    zizuze::test::ecrire_fichier(partage / "notes.txt", "x");
    demarrer();
    auto r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + lecture});
    const auto corps = r.sortie.substr(r.sortie.find("\r\n\r\n") + 4);
    const auto info = json::parse(corps);
    EXPECT_EQ(info["dossier"], "Vidéos");
    EXPECT_EQ(info["depot"], true);
        EXPECT_EQ(info["version"], 1);

    std::string id, id_txt;
    {
        auto table = contexte().identifiants->verrouiller();
        id = table->identifiant_de("Vidéos/film.mp4");
        id_txt = table->identifiant_de("Vidéos/notes.txt");
    }
    const auto f = url("/zizuze/v1/fichier?f=" + id);
    // A screen without a profile ticket is a child: no folders.
    r = curl({f, "-H", "Authorization: Bearer " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 403")) << r.sortie;
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"profil enfant : dossier non montré\"}"));
    r = curl({f, "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"ce jeton ne permet pas de lire\"}")) << r.sortie;

    const std::vector<std::string> adulte{"-H", "Authorization: Bearer " + lecture, "-H", "X-Zizuze-Profil: " + billet_adulte()};
    auto args = adulte;
    args.insert(args.end(), {f, "-r", "100-199"});
    r = curl(args);
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 206 Partial Content")) << r.sortie.substr(0, 300);
    EXPECT_NE(r.sortie.find("Content-Range: bytes 100-199/1000\r\n"), std::string::npos);
    EXPECT_NE(r.sortie.find("Content-Type: video/mp4\r\n"), std::string::npos);
    EXPECT_EQ(r.sortie.substr(r.sortie.find("\r\n\r\n") + 4), contenu.substr(100, 100));

    args = adulte;
    args.insert(args.end(), {f, "-r", "1000-"});
    r = curl(args);
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 416")) << r.sortie;
    EXPECT_NE(r.sortie.find("Content-Range: bytes */1000\r\n"), std::string::npos);

    args = adulte;
    args.insert(args.end(), {f});
    r = curl(args);
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie.substr(0, 300);
    EXPECT_EQ(r.sortie.substr(r.sortie.find("\r\n\r\n") + 4), contenu);

    for (const auto& chemin : {"/zizuze/v1/fichier?f=" + id_txt, std::string("/zizuze/v1/fichier"),
                               "/zizuze/v1/fichier?f=" + std::string(32, '0')}) {
        args = adulte;
        args.push_back(url(chemin));
        r = curl(args);
        EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"fichier inconnu\"}")) << chemin << r.sortie;
    }
    args = adulte;
    args.insert(args.end(), {"-X", "POST", f});
    EXPECT_TRUE(curl(args).sortie.starts_with("HTTP/1.1 405"));
    args = adulte;
    args.insert(args.end(), {url("/zizuze/v1/fichier/")});
    EXPECT_TRUE(curl(args).sortie.ends_with("{\"erreur\":\"inconnu\"}"));
}

TEST_F(ServeurEcrans, DepotsEntiersNumerotesEtCoupure)
{
    demarrer();
    const auto donnees = octets_au_hasard(5 * 1000 * 1000);
    zizuze::test::ecrire_fichier(env.home() / "clip.mp4", donnees);
    const auto envoi = [&](const std::string& nom) {
        return curl({url("/zizuze/v1/depot?nom=" + nom), "-H", "Authorization: Bearer " + depot, "--data-binary",
                     "@" + (env.home() / "clip.mp4").string(), "-H", "Content-Type: application/octet-stream"});
    };
    auto r = envoi("clip.mp4");
    ASSERT_TRUE(r.sortie.ends_with("{\"nom\":\"clip.mp4\",\"ok\":true}")) << r.sortie.substr(0, 500) << r.erreurs;
    const auto telephone = partage / "Depuis mon téléphone";
    EXPECT_EQ(zizuze::test::lire_fichier(telephone / "clip.mp4"), donnees);
    r = envoi("clip.mp4");
    EXPECT_TRUE(r.sortie.ends_with("{\"nom\":\"clip (2).mp4\",\"ok\":true}")) << r.sortie.substr(0, 500);
    EXPECT_EQ(fs::file_size(telephone / "clip (2).mp4"), donnees.size());

    // Refusals before any byte is written.
    r = curl({url("/zizuze/v1/depot?nom=a.txt"), "-H", "Authorization: Bearer " + depot, "--data-binary", "x"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"type de fichier refusé\"}")) << r.sortie;
    r = curl({url("/zizuze/v1/depot?nom=.x.mp4"), "-H", "Authorization: Bearer " + depot, "--data-binary", "x"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"nom de fichier invalide\"}")) << r.sortie;
    r = curl({url("/zizuze/v1/depot?nom=a.mp4"), "-H", "Authorization: Bearer " + lecture, "--data-binary", "x"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"ce jeton ne permet pas de déposer\"}")) << r.sortie;
    r = curl({url("/zizuze/v1/depot?nom=a.mp4"), "-H", "Authorization: Bearer " + depot, "-H",
              "Content-Length: 4294967297", "-X", "POST"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"fichier trop gros (4 Go au plus)\"}")) << r.sortie;

    // A phone that stops half-way leaves nothing behind.
    const std::string tete = "POST /zizuze/v1/depot?nom=coupe.mp4 HTTP/1.1\r\nAuthorization: Bearer " + depot +
                             "\r\nContent-Length: 5000000\r\n\r\n";
    testing::internal::CaptureStderr();
    zizuze::test::echange_tls(port(), tete + std::string(100000, 'a'), 200ms, std::nullopt, true);
    bool reste_part = true;
    for (int i = 0; i < 100 && reste_part; ++i) {
        std::this_thread::sleep_for(100ms);
        reste_part = false;
        for (const auto& e : fs::directory_iterator(telephone))
            if (e.path().filename().string().ends_with(".part"))
                reste_part = true;
    }
    std::this_thread::sleep_for(200ms);
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(reste_part);
    // Said once, as a cut: no TLS error line for a phone that left.
    const auto ligne = std::string("écrans : envoi de coupe.mp4 coupé par le téléphone");
    EXPECT_NE(journal.find(ligne), std::string::npos) << journal;
    EXPECT_EQ(journal.find(ligne), journal.rfind(ligne)) << journal;
    EXPECT_EQ(journal.find("fin de connexion"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("/zizuze/v1/depot pour"), std::string::npos) << journal;
    EXPECT_FALSE(fs::exists(telephone / "coupe.mp4"));
    EXPECT_EQ(contexte().depots_en_cours.load(), 0u);
}

TEST_F(ServeurEcrans, TetesTropLonguesLentesOuMalFormees)
{
    demarrer();
    contexte().delai_tete_ms = 1000;
    auto e = zizuze::test::echange_tls(port(), "GET /zizuze/v1/info HTTP/1.1\r\nX: " + std::string(20000, 'a'));
    EXPECT_TRUE(e.recu.starts_with("HTTP/1.1 431 Request Header Fields Too Large")) << e.recu;
    EXPECT_TRUE(e.recu.ends_with("{\"erreur\":\"requête trop longue\"}"));
    e = zizuze::test::echange_tls(port(), "GET  /zizuze/v1/info HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(e.recu.starts_with("HTTP/1.1 400 Bad Request")) << e.recu;
    EXPECT_TRUE(e.recu.ends_with("{\"erreur\":\"requête illisible\"}"));
    e = zizuze::test::echange_tls(port(), "GET /zizuze/v1/info HTTP/2.0\r\n\r\n");
    EXPECT_TRUE(e.recu.starts_with("HTTP/1.1 505 HTTP Version Not Supported")) << e.recu;
    std::string soixante_cinq = "GET /zizuze/v1/info HTTP/1.1\r\n";
    for (int i = 0; i < 65; ++i)
        soixante_cinq += "h" + std::to_string(i) + ": v\r\n";
    e = zizuze::test::echange_tls(port(), soixante_cinq + "\r\n");
    EXPECT_TRUE(e.recu.starts_with("HTTP/1.1 431")) << e.recu;
    EXPECT_TRUE(e.recu.ends_with("{\"erreur\":\"requête illisible\"}"));
    // Too slow: part of the head, then silence past the deadline; no answer at all.
    e = zizuze::test::echange_tls(port(), "GET /zizuze/v1/info HT", 1500ms, std::string("TP/1.1\r\n\r\n"));
    EXPECT_TRUE(e.connecte);
    EXPECT_EQ(e.recu, "");
    // A plain client sending an endless head is closed without an answer.
    auto r = executer({"bash", "-c",
                       "head -c 20000 /dev/zero | tr '\\0' a | curl -s --max-time 10 -o - -X POST --data-binary @- "
                       "-H 'X: y' http://127.0.0.1:" + std::to_string(port()) + "/ ; echo fin"});
    EXPECT_EQ(r.sortie.find("426"), std::string::npos);
}

TEST_F(ServeurEcrans, PartageCoupe)
{
    demarrer();
    {
        auto g = verrouiller_ecrans(ecrans).value();
        g->reglages.actif = false;
        g->reglages.musique = true;
        demarrer_serveur_ecrans(*g);
        ASSERT_TRUE(g->serveur);
        EXPECT_EQ(g->erreur, std::nullopt);
    }
    auto r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200")) << r.sortie;
    r = curl({url("/zizuze/v1/liste"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"le partage vers les écrans est coupé\"}")) << r.sortie;
    r = curl({"-I", url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.ends_with("\r\n\r\n")) << r.sortie;
}

// Routes that modules register: one answered while the sharing is off (to any token, as the
// owner), one only while it is on, one that takes a credential of its own in place of a token.
TEST_F(ServeurEcrans, RoutesEnregistrees)
{
    ALaFin remettre{[] {
        oublier_route("/zizuze/v1/essai/");
        oublier_route("/zizuze/v1/essai/hors/");
    }};
    const auto qui = [](AppelRoute& a) {
        return reponse_json(200, json{{"chemin", a.requete.chemin},
                                      {"depot", a.jeton_depot},
                                      {"adulte", std::holds_alternative<Adulte>(a.profil)}});
    };
    enregistrer_route({.prefixe = "/zizuze/v1/essai/", .gestionnaire = qui});
    enregistrer_route({.prefixe = "/zizuze/v1/essai/hors/",
                       .gestionnaire = qui,
                       .hors_partage = true,
                       .entete_billet = "x-zizuze-essai",
                       .par_billet = [](AppelRoute& a, bool& refus) -> IssueRoute {
                           refus = *a.requete.entete("x-zizuze-essai") != "bon";
                           if (refus)
                               return reponse_erreur(401, "billet refusé");
                           return reponse_json(200, json{{"billet", a.requete.chemin}});
                       }});
    demarrer();
    auto r = curl({url("/zizuze/v1/essai/a"), "-H", "Authorization: Bearer " + lecture});
    EXPECT_TRUE(r.sortie.ends_with(R"({"adulte":false,"chemin":"/zizuze/v1/essai/a","depot":false})")) << r.sortie;
    // The request's profile there (a guest without one); the owner's past the sharing. The longest
    // prefix wins.
    r = curl({url("/zizuze/v1/essai/hors/b"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.ends_with(R"({"adulte":true,"chemin":"/zizuze/v1/essai/hors/b","depot":true})")) << r.sortie;
    r = curl({url("/zizuze/v1/essai/hors/b"), "-H", "x-zizuze-essai: bon"});
    EXPECT_TRUE(r.sortie.ends_with(R"({"billet":"/zizuze/v1/essai/hors/b"})")) << r.sortie;
    // Without the header, or with a bearer token besides it, the token's rules hold.
    r = curl({url("/zizuze/v1/essai/hors/b")});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"jeton refusé\"}")) << r.sortie;
    r = curl({url("/zizuze/v1/essai/hors/b"), "-H", "Authorization: Bearer faux", "-H", "x-zizuze-essai: bon"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"jeton refusé\"}")) << r.sortie;
    r = curl({url("/zizuze/v1/essai/a"), "-H", "x-zizuze-essai: bon"});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"jeton refusé\"}")) << r.sortie;
    {
        auto g = verrouiller_ecrans(ecrans).value();
        g->reglages.actif = false;
        g->reglages.musique = true;
        demarrer_serveur_ecrans(*g);
        ASSERT_TRUE(g->serveur);
    }
    r = curl({url("/zizuze/v1/essai/hors/b"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200")) << r.sortie;
    r = curl({url("/zizuze/v1/essai/a"), "-H", "Authorization: Bearer " + depot});
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"le partage vers les écrans est coupé\"}")) << r.sortie;
}

TEST_F(ServeurEcrans, BonjourTlsGoutteAGoutteCoupeALEcheance)
{
    demarrer();
    contexte().delai_tete_ms = 1000;
    const auto bonjour = zizuze::test::bonjour_client_tls();
    ASSERT_GT(bonjour.size(), 100u); // at 100 ms a byte, far longer than the deadline
    const int fd = connecter(port());
    ASSERT_GE(fd, 0);
    testing::internal::CaptureStderr();
    const auto debut = std::chrono::steady_clock::now();
    bool ferme = false;
    for (std::size_t i = 0; i < bonjour.size() && !ferme && std::chrono::steady_clock::now() - debut < 10s; ++i) {
        if (::send(fd, &bonjour[i], 1, MSG_NOSIGNAL) != 1)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c;
            ferme = ::recv(fd, &c, 1, 0) <= 0;
        }
    }
    const auto duree = std::chrono::steady_clock::now() - debut;
    ::close(fd);
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ferme);
    EXPECT_GE(duree, 900ms);
    EXPECT_LT(duree, 5s);
    // No close notification is tried on a handshake that never ended, so nothing to log.
    EXPECT_EQ(journal.find("fin de connexion"), std::string::npos) << journal;
    EXPECT_NE(journal.find("écrans : 127.0.0.1 trop lent pour envoyer sa requête, connexion fermée"), std::string::npos)
        << journal;
}

TEST_F(ServeurEcrans, EcheanceDeLaTeteNeCoupePasLesLongsEchanges)
{
    const auto gros = octets_au_hasard(16 * 1000 * 1000);
    zizuze::test::ecrire_fichier(partage / "long.mp4", gros);
    zizuze::test::ecrire_fichier(env.home() / "envoi.mp4", gros.substr(0, 3 * 1000 * 1000));
    demarrer();
    contexte().delai_tete_ms = 1000;
    std::string id;
    {
        auto table = contexte().identifiants->verrouiller();
        id = table->identifiant_de("Vidéos/long.mp4");
    }
    // About 4 s of download (more than the socket buffers hold) and 3 s of upload.
    auto r = curl({"--limit-rate", "4M", url("/zizuze/v1/fichier?f=" + id), "-H", "Authorization: Bearer " + lecture,
                   "-H", "X-Zizuze-Profil: " + billet_adulte()});
    ASSERT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie.substr(0, 300);
    EXPECT_TRUE(r.sortie.substr(r.sortie.find("\r\n\r\n") + 4) == gros);
    r = curl({"--limit-rate", "1M", url("/zizuze/v1/depot?nom=envoi.mp4"), "-H", "Authorization: Bearer " + depot,
              "--data-binary", "@" + (env.home() / "envoi.mp4").string()});
    EXPECT_TRUE(r.sortie.ends_with("{\"nom\":\"envoi.mp4\",\"ok\":true}")) << r.sortie.substr(0, 500);
}

TEST_F(ServeurEcrans, SignauxPendantLaTeteSansCoupure)
{
    // A signal that interrupts a wait of the connection thread must not end the request.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, nullptr), 0);
    ALaFin ignorer{[] { ::signal(SIGUSR1, SIG_IGN); }};
    demarrer();
    contexte().delai_tete_ms = 5000;
    std::atomic<bool> fini{false};
    std::thread tireur([&] {
        while (!fini.load()) {
            for (const pid_t id : fils_de_connexion())
                ::syscall(SYS_tgkill, ::getpid(), id, SIGUSR1);
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto e = zizuze::test::echange_tls(port(), "GET /zizuze/v1/info HTTP/1.1\r\nAuthorization: Bearer " + lecture,
                                             1000ms, std::string("\r\n\r\n"));
    fini = true;
    tireur.join();
    EXPECT_TRUE(e.recu.starts_with("HTTP/1.1 200 OK")) << e.recu;
}

TEST_F(ServeurEcrans, RouteQuiLanceUneException)
{
    ALaFin remettre{[] { oublier_route("/zizuze/v1/mediatheque/"); }};
    enregistrer_route({.prefixe = "/zizuze/v1/mediatheque/", .gestionnaire = [](AppelRoute&) -> IssueRoute {
                           return reponse_json(200, json(json(1).get<std::string>())); // type_error
                       }});
    demarrer();
    const std::vector<std::string> adulte{"-H", "Authorization: Bearer " + lecture, "-H",
                                          "X-Zizuze-Profil: " + billet_adulte()};
    auto args = adulte;
    args.push_back(url("/zizuze/v1/mediatheque/catalogue?d=secret"));
    testing::internal::CaptureStderr();
    auto r = curl(args);
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 500 Internal Server Error")) << r.sortie;
    EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"erreur interne\"}")) << r.sortie;
    EXPECT_NE(journal.find("écrans : GET /zizuze/v1/mediatheque/catalogue pour 127.0.0.1 : [json.exception.type_error"),
              std::string::npos)
        << journal;
    EXPECT_EQ(journal.find("secret"), std::string::npos) << journal;

    // This one has begun its answer when it fails: nothing more may be written.
    enregistrer_route({.prefixe = "/zizuze/v1/mediatheque/", .gestionnaire = [](AppelRoute& appel) -> IssueRoute {
                           (void)ecrire_entete_reponse(appel.flux, 200, {{"Content-Length", "4"}});
                           throw std::runtime_error("plus de disque");
                       }});
    args = adulte;
    args.push_back(url("/zizuze/v1/mediatheque/catalogue"));
    r = curl(args);
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie;
    EXPECT_EQ(r.sortie.find("500"), std::string::npos) << r.sortie;
    // The server lives on.
    r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + lecture});
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie;
}

TEST_F(ServeurEcrans, SeulUnFichierOrdinaireEstServi)
{
    ALaFin remettre{[] { oublier_route("/zizuze/v1/mediatheque/"); }};
    zizuze::test::ecrire_fichier(partage / "vrai.mp4", "0123456789");
    ASSERT_EQ(::mkfifo((partage / "tube.mp4").c_str(), 0600), 0);
    fs::create_symlink(partage / "vrai.mp4", partage / "lien.mp4");
    const auto dossier = partage;
    enregistrer_route({.prefixe = "/zizuze/v1/mediatheque/", .gestionnaire = [dossier](AppelRoute& appel) -> IssueRoute {
                           return servir_fichier(appel.flux, appel.requete,
                                                 dossier / std::string(*appel.requete.parametre("n")), appel.contexte);
                       }});
    demarrer();
    const std::pair<const char*, const char*> cas[] = {
        {"vrai.mp4", "HTTP/1.1 200 OK"},
        {"tube.mp4", "HTTP/1.1 404"}, // answered at once, not stuck waiting for a writer
        {"lien.mp4", "HTTP/1.1 404"},
    };
    for (const auto& [nom, debut] : cas) {
        auto r = curl({url(std::string("/zizuze/v1/mediatheque/video?n=") + nom), "-H", "Authorization: Bearer " + depot});
        EXPECT_TRUE(r.sortie.starts_with(debut)) << nom << " : " << r.sortie;
        if (std::string_view(debut).ends_with("404")) {
            EXPECT_TRUE(r.sortie.ends_with("{\"erreur\":\"fichier inconnu\"}")) << nom << " : " << r.sortie;
        }
    }
}

// A listing as a screen sees it: folders first, no dot names, no links, no other kinds.
TEST_F(ServeurEcrans, ListeEtFichiersParIdentifiant)
{
    const auto contenu = octets_au_hasard(1000);
    fs::create_directories(partage / "zeta");
    zizuze::test::ecrire_fichier(partage / "zeta" / "a.mkv", "x");
    zizuze::test::ecrire_fichier(partage / "zeta" / "b.txt", "x");
    zizuze::test::ecrire_fichier(partage / "clip.MP4", contenu);
    zizuze::test::ecrire_fichier(partage / "Alpha.jpg", "img");
    zizuze::test::ecrire_fichier(partage / ".cache.mp4", "x");
    zizuze::test::ecrire_fichier(partage / "notes.pdf", "x");
    const auto dehors = env.home() / "dehors";
    fs::create_directories(dehors);
    zizuze::test::ecrire_fichier(dehors / "secret.mp4", "secret");
    fs::create_symlink(dehors, partage / "lien");
    fs::create_symlink(dehors / "secret.mp4", partage / "lien.mp4");
    demarrer();
    const std::vector<std::string> adulte{"-H", "Authorization: Bearer " + lecture, "-H",
                                          "X-Zizuze-Profil: " + billet_adulte()};
    const auto obtenir = [&](const std::string& chemin) {
        auto args = adulte;
        args.push_back(url(chemin));
        return curl(args).sortie;
    };
    const auto corps = [](const std::string& r) { return json::parse(r.substr(r.find("\r\n\r\n") + 4)); };

    auto liste = corps(obtenir("/zizuze/v1/liste"));
    EXPECT_EQ(liste["nom"], "Vidéos");
    EXPECT_EQ(liste["parents"], json::array());
    std::vector<std::string> noms;
    for (const auto& e : liste["elements"])
        noms.push_back(e["nom"]);
    EXPECT_EQ(noms, (std::vector<std::string>{"zeta", "Alpha.jpg", "clip.MP4"})) << liste.dump();
    auto& zeta = liste["elements"][0];
    EXPECT_EQ(zeta["type"], "dossier");
    EXPECT_EQ(zeta["nb"], 1);
    EXPECT_FALSE(zeta.contains("taille"));
    auto& clip = liste["elements"][2];
    EXPECT_EQ(clip["type"], "video");
    EXPECT_EQ(clip["taille"], 1000);
    EXPECT_EQ(clip["id"].get<std::string>().size(), 32u);
    EXPECT_GT(clip["modifieLe"].get<std::uint64_t>(), 1'600'000'000'000u);
    // The same folder listed again keeps its identifiers.
    EXPECT_EQ(corps(obtenir("/zizuze/v1/liste?d="))["elements"], liste["elements"]);

    auto sous = corps(obtenir("/zizuze/v1/liste?d=" + zeta["id"].get<std::string>()));
    EXPECT_EQ(sous["nom"], "zeta");
    ASSERT_EQ(sous["parents"].size(), 1u);
    EXPECT_EQ(sous["parents"][0], (json{{"id", liste["id"]}, {"nom", "Vidéos"}}));

    auto r = obtenir("/zizuze/v1/fichier?f=" + clip["id"].get<std::string>());
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK")) << r.substr(0, 200);
    auto args = adulte;
    args.insert(args.end(), {"-H", "Range: bytes=900-", url("/zizuze/v1/fichier?f=" + clip["id"].get<std::string>())});
    r = curl(args).sortie;
    EXPECT_TRUE(r.starts_with("HTTP/1.1 206 Partial Content")) << r.substr(0, 200);
    EXPECT_NE(r.find("Content-Range: bytes 900-999/1000\r\n"), std::string::npos);
    EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), contenu.substr(900));

    // Places a listing never names: through links, out of the share, unknown.
    std::string lien, lien_fichier, remonte, racine;
    {
        auto table = contexte().identifiants->verrouiller();
        lien = table->identifiant_de("Vidéos/lien");
        lien_fichier = table->identifiant_de("Vidéos/lien.mp4");
        remonte = table->identifiant_de("Vidéos/../dehors");
        racine = table->identifiant_de("");
    }
    EXPECT_TRUE(obtenir("/zizuze/v1/liste?d=" + lien).ends_with("{\"erreur\":\"dossier introuvable\"}"));
    EXPECT_TRUE(obtenir("/zizuze/v1/liste?d=" + remonte).ends_with("{\"erreur\":\"dossier introuvable\"}"));
    EXPECT_TRUE(obtenir("/zizuze/v1/liste?d=" + std::string(32, 'a')).ends_with("{\"erreur\":\"dossier inconnu\"}"));
    r = obtenir("/zizuze/v1/fichier?f=" + lien_fichier);
    EXPECT_TRUE(r.ends_with("{\"erreur\":\"fichier inconnu\"}")) << r;
    EXPECT_EQ(r.find("secret\r"), std::string::npos);
    // The root's identifier lists the shared folders, even when there is one.
    auto racines = corps(obtenir("/zizuze/v1/liste?d=" + racine));
    ASSERT_EQ(racines["elements"].size(), 1u);
    EXPECT_EQ(racines["elements"][0]["nom"], "Vidéos");
    EXPECT_EQ(racines["elements"][0]["nb"], 3);
    EXPECT_EQ(racines["nom"], contexte().nom_pc);
}

// Twelve silent connections from each of three addresses: the slots are full, yet a phone
// still gets in, because the longest-waiting silent one makes room.
TEST_F(ServeurEcrans, LentsSansTeteNeBloquentPasLeServeur)
{
    demarrer();
    std::vector<int> lents;
    const auto relier = [&](const std::string& source) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &a.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(port());
        ::inet_pton(AF_INET, "127.0.0.1", &s.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&s), sizeof s), 0);
        return fd;
    };
    testing::internal::CaptureStderr();
    for (int a = 2; a <= 4; ++a)
        for (int i = 0; i < 12; ++i)
            lents.push_back(relier("127.0.0." + std::to_string(a)));
    std::this_thread::sleep_for(300ms);
    auto r = curl({url("/zizuze/v1/info"), "-H", "Authorization: Bearer " + lecture});
    // The first silent ones were shut down: they read the end of the stream.
    pollfd p{lents.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 1) << "the first silent sender still connected after 2 s";
    char c;
    EXPECT_EQ(::recv(lents.front(), &c, 1, 0), 0);
    arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value()); // the last summary is written at the stop
    const auto journal = testing::internal::GetCapturedStderr();
    for (int fd : lents)
        ::close(fd);
    EXPECT_TRUE(r.sortie.starts_with("HTTP/1.1 200 OK")) << r.sortie << journal;
    // Which cut gets a line of its own and which are only counted in the minute's summary
    // depends on the order the server met them: each one reported, either way, names a silent
    // sender, never the phone.
    std::size_t signales = 0;
    std::istringstream lignes(journal);
    for (std::string ligne; std::getline(lignes, ligne);) {
        const auto trop_lent = ligne.find(" trop lent pour envoyer sa requête");
        if (trop_lent == std::string::npos)
            continue;
        const auto qui = ligne.rfind("écrans : ", trop_lent) + std::string_view("écrans : ").size();
        const auto adresse = ligne.substr(qui, trop_lent - qui);
        EXPECT_TRUE(adresse == "127.0.0.2" || adresse == "127.0.0.3" || adresse == "127.0.0.4") << ligne;
        if (ligne.find(" autre(s) connexion(s) fermée(s) en 1 min") != std::string::npos)
            signales += std::stoul(ligne.substr(std::string_view("écrans : ").size()));
        else
            ++signales;
    }
    EXPECT_GE(signales, 1u) << "no silent sender reported as too slow\n" << journal;
}

// Two hundred slow senders from fifty addresses, each coming back as soon as it is cut,
// while a phone that showed its token before asks fifty times: every answer arrives.
// 200 slow connections from 50 addresses (127.0.0.2 to 127.0.0.51) that send the start of a
// TLS greeting and nothing more; each one cut comes back at once.
class FlotDeLents {
public:
    explicit FlotDeLents(std::uint16_t port) : port_(port)
    {
        // Four senders of fifty connections each, so that cut ones come back without delay.
        for (int f = 0; f < 4; ++f)
            flots_.emplace_back([this, f] { envoyer(f * 50); });
    }
    ~FlotDeLents() { arreter(); }
    void arreter()
    {
        fin_.store(true);
        for (auto& f : flots_)
            if (f.joinable())
                f.join();
    }
    std::uint64_t coupes() const { return coupes_.load(); }

private:
    int relier(int n) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u + 2u + static_cast<unsigned>(n % 50));
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(port_);
        s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) {
            ::close(fd);
            return -1;
        }
        // The start of a TLS greeting, the rest never comes.
        (void)::send(fd, "\x16\x03\x01", 3, MSG_NOSIGNAL);
        return fd;
    }
    void envoyer(int premier)
    {
        std::vector<pollfd> lents(50);
        for (int i = 0; i < 50; ++i)
            lents[i] = pollfd{relier(premier + i), POLLIN, 0};
        while (!fin_.load()) {
            (void)::poll(lents.data(), lents.size(), 50);
            for (int i = 0; i < 50; ++i) {
                auto& l = lents[i];
                if (l.fd >= 0 && l.revents == 0)
                    continue;
                if (l.fd >= 0) {
                    ::close(l.fd);
                    coupes_.fetch_add(1);
                }
                l = pollfd{relier(premier + i), POLLIN, 0};
            }
        }
        for (auto& l : lents)
            if (l.fd >= 0)
                ::close(l.fd);
    }
    std::uint16_t port_;
    std::atomic<bool> fin_{false};
    std::atomic<std::uint64_t> coupes_{0};
    std::vector<std::thread> flots_;
};

TEST_F(ServeurEcrans, FlotDeLentsNeFermePasLaPorteAuTelephone)
{
    demarrer();
    // The phone's requests come from this process: no fork while the flood runs.
    const auto info = [&] {
        return zizuze::test::echange_tls(port(), "GET /zizuze/v1/info HTTP/1.1\r\nAuthorization: Bearer " + depot +
                                                     "\r\n\r\n")
            .recu;
    };
    ASSERT_TRUE(info().starts_with("HTTP/1.1 200 OK"));
    FlotDeLents flot(port());
    ALaFin arreter{[&] {
        flot.arreter();
        // The connection threads end before the process does (the TLS library's cleanup at
        // exit must not meet one still running).
        arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value());
        EXPECT_TRUE(zizuze::test::attendre([] { return fils_de_connexion().empty(); }, 120s));
    }};
    ASSERT_TRUE(zizuze::test::attendre([&] { return flot.coupes() >= 200; }, 120s)) << "le flot n'a pas pris";
    testing::internal::CaptureStderr();
    const auto debut = std::chrono::steady_clock::now();
    const auto coupes_avant = flot.coupes();
    int recues = 0;
    std::string echecs;
    for (int i = 0; i < 50; ++i) {
        const auto r = info();
        if (r.starts_with("HTTP/1.1 200 OK"))
            ++recues;
        else
            echecs += std::to_string(i) + " : " + r.substr(0, 100) + "\n";
    }
    const auto journal = testing::internal::GetCapturedStderr();
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - debut);
    EXPECT_EQ(recues, 50) << echecs << flot.coupes() << " coupées";
    EXPECT_GT(flot.coupes(), coupes_avant) << "le flot a continué pendant les demandes";
    // Thousands of cuts, a handful of lines.
    std::size_t lignes = 0;
    for (std::size_t i = 0; (i = journal.find("trop lent", i)) != std::string::npos; ++i)
        ++lignes;
    EXPECT_LE(lignes, 2u + static_cast<std::size_t>(minutes.count())) << journal.substr(0, 2000);
}

std::string demande(const std::string& chemin, const std::string& jeton, const std::string& en_plus = "");

// A phone the server has never heard from (each request from an address of its own, in the
// flood's /24 as on a home network), slow to send its request, is served during the flood:
// the flood's newcomers cut only the flood.
TEST_F(ServeurEcrans, FlotDeLentsLaisseSaChanceAUnTelephoneNouveauEtLent)
{
    demarrer();
    FlotDeLents flot(port());
    ALaFin arreter{[&] {
        flot.arreter();
        arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value());
        EXPECT_TRUE(zizuze::test::attendre([] { return fils_de_connexion().empty(); }, 120s));
    }};
    ASSERT_TRUE(zizuze::test::attendre([&] { return flot.coupes() >= 200; }, 120s)) << "le flot n'a pas pris";
    const auto coupes_avant = flot.coupes();
    testing::internal::CaptureStderr();
    const auto debut = std::chrono::steady_clock::now();
    int recues = 0;
    std::string echecs;
    for (int i = 0; i < 50; ++i) {
        zizuze::test::ConnexionTls telephone(port(), 0x7F000000u + 100u + static_cast<unsigned>(i));
        if (!telephone.connectee()) {
            echecs += std::to_string(i) + " : pas de connexion TLS\n";
            continue;
        }
        std::this_thread::sleep_for(300ms); // a phone slow to send its request
        std::string r;
        if (telephone.envoyer(demande("/zizuze/v1/info", depot, "Connection: close\r\n")))
            r = telephone.lire_reponse();
        if (r.starts_with("HTTP/1.1 200 OK"))
            ++recues;
        else
            echecs += std::to_string(i) + " : " + r.substr(0, 100) + "\n";
    }
    EXPECT_EQ(recues, 50) << echecs << flot.coupes() << " coupées";
    EXPECT_GT(flot.coupes(), coupes_avant) << "le flot a continué pendant les demandes";
    // Refused newcomers of the flood are counted, not written one by one.
    const auto journal = testing::internal::GetCapturedStderr();
    std::size_t refus = 0;
    for (std::size_t i = 0; (i = journal.find("refusée (trop de connexions)", i)) != std::string::npos; ++i)
        ++refus;
    EXPECT_LE(refus, 2u + static_cast<std::size_t>(
                              std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - debut)
                                  .count()))
        << journal.substr(0, 2000);
}

// ---------------------------------------------------------------- kept-alive connections

std::string demande(const std::string& chemin, const std::string& jeton, const std::string& en_plus)
{
    return "GET " + chemin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + jeton + "\r\n" + en_plus +
           "\r\n";
}

bool gardee(const std::string& reponse)
{
    return reponse.find("\r\nConnection: keep-alive\r\n") != std::string::npos;
}

// curl asks several addresses on one connection: the first one connects, the others reuse
// it, whether the answer was small, a range, a large file or a head.
TEST_F(ServeurEcrans, CurlReutiliseLaConnexion)
{
    const auto grand = octets_au_hasard(200000);
    zizuze::test::ecrire_fichier(partage / "film.mp4", grand);
    demarrer();
    std::string id;
    {
        auto table = contexte().identifiants->verrouiller();
        id = table->identifiant_de("Vidéos/film.mp4");
    }
    const auto f = url("/zizuze/v1/fichier?f=" + id);
    const auto dossier = env.home() / "recu";
    fs::create_directories(dossier);
    // One transfer each, "--next" between them: options such as the range stay with theirs.
    std::vector<std::string> args{"curl"};
    const auto ajouter = [&](const std::string& nom, const std::string& adresse, std::vector<std::string> en_plus) {
        if (args.size() > 1)
            args.push_back("--next");
        args.insert(args.end(), {"-sk", "--max-time", "30", "-H", "Authorization: Bearer " + lecture, "-H", "X-Zizuze-Profil: " + billet_adulte(),
                                 "-w", "%{http_code} %{num_connects}\n", "-o", (dossier / nom).string()});
        args.insert(args.end(), en_plus.begin(), en_plus.end());
        args.push_back(adresse);
    };
    ajouter("1", url("/zizuze/v1/info"), {});
    ajouter("2", f, {"-r", "100-199"});
    ajouter("3", f, {});
    ajouter("4", url("/zizuze/v1/fichier?f=" + std::string(32, '0')), {});
    ajouter("5", url("/zizuze/v1/info"), {"-I"});
    ajouter("6", url("/zizuze/v1/info"), {});
    const auto r = executer(args);
    EXPECT_EQ(r.sortie, "200 1\n206 0\n200 0\n404 0\n200 0\n200 0\n") << r.sortie;
    EXPECT_EQ(zizuze::test::lire_fichier(dossier / "2"), grand.substr(100, 100));
    EXPECT_EQ(zizuze::test::lire_fichier(dossier / "3"), grand);
    EXPECT_EQ(zizuze::test::lire_fichier(dossier / "4"), "{\"erreur\":\"fichier inconnu\"}");
    EXPECT_TRUE(zizuze::test::lire_fichier(dossier / "6").starts_with("{")) << zizuze::test::lire_fichier(dossier / "6");
}

// Requests sent together are answered in order; what asks to close, carries a body or names
// no host ends the connection after its answer, and the request behind it gets none.
TEST_F(ServeurEcrans, RequetesALaSuiteSurUneConnexion)
{
    demarrer();
    struct Cas {
        std::string nom;
        std::string derniere; // the request that ends the connection
        std::string statut;
    };
    const std::vector<Cas> cas{
        {"fermeture demandée", demande("/zizuze/v1/info", lecture, "Connection: keep-alive, Close\r\n"),
         "HTTP/1.1 200 OK\r\n"},
        {"corps non lu", "POST /zizuze/v1/info HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + lecture +
                             "\r\nContent-Length: 5\r\n\r\nabcde",
         "HTTP/1.1 405"},
        {"sans hôte", "GET /zizuze/v1/info HTTP/1.1\r\nAuthorization: Bearer " + lecture + "\r\n\r\n",
         "HTTP/1.1 200 OK\r\n"},
        {"requête illisible", "GET  /zizuze/v1/info HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cas) {
        zizuze::test::ConnexionTls connexion(port());
        ASSERT_TRUE(connexion.connectee()) << c.nom;
        // Two kept-alive ones in one write, HEAD among them, then the last one and a request
        // behind it.
        ASSERT_TRUE(connexion.envoyer(demande("/zizuze/v1/info", lecture) +
                                      "HEAD /zizuze/v1/info HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + lecture +
                                      "\r\n\r\n"));
        const auto premiere = connexion.lire_reponse();
        EXPECT_TRUE(premiere.starts_with("HTTP/1.1 200 OK\r\n")) << c.nom << premiere;
        EXPECT_TRUE(gardee(premiere)) << c.nom << premiere;
        EXPECT_TRUE(premiere.ends_with("}")) << c.nom << premiere;
        // The HEAD answer announces a length but carries no body.
        const auto tete = connexion.lire_reponse(true);
        EXPECT_NE(tete.find("Content-Length: "), std::string::npos) << c.nom << tete;
        EXPECT_TRUE(tete.ends_with("\r\n\r\n")) << c.nom << tete;
        EXPECT_TRUE(gardee(tete)) << c.nom << tete;
        ASSERT_TRUE(connexion.envoyer(c.derniere + demande("/zizuze/v1/info", lecture)));
        const auto derniere = connexion.lire_reponse();
        EXPECT_TRUE(derniere.starts_with(c.statut)) << c.nom << derniere;
        EXPECT_NE(derniere.find("\r\nConnection: close\r\n"), std::string::npos) << c.nom << derniere;
        EXPECT_TRUE(connexion.fermee_dans(20s)) << c.nom;
    }
}

// Each request of a kept-alive connection is judged on its own: a ticket that expired
// since the previous request is refused, and the shared folder and the file are the ones
// their paths lead to at that moment (a file replaced, rewritten, turned into a link or
// removed since the previous request is seen as such).
TEST_F(ServeurEcrans, ConnexionGardeeJugeChaqueRequete)
{
    zizuze::test::ecrire_fichier(partage / "clip.mp4", "image");
    demarrer();
    contexte().delai_repos_ms = 60000;
    const std::int64_t t0 = std::time(nullptr);
    // Set before the first connection, read by the connection threads only.
    auto horloge = std::make_shared<std::atomic<std::int64_t>>(t0);
    contexte().horloge_murale = [horloge] { return horloge->load(); };
    std::string id;
    {
        auto table = contexte().identifiants->verrouiller();
        id = table->identifiant_de("Vidéos/clip.mp4");
    }
    const auto billet_court = billet(json{{"v", 1}, {"i", t0 - 10}, {"x", t0 + 60}, {"e", false}});
    const auto demande_clip = demande("/zizuze/v1/fichier?f=" + id, lecture, "X-Zizuze-Profil: " + billet_court + "\r\n");
    const auto ailleurs = env.home() / "Vidéos-rangées";
    const auto remplacant = env.home() / "Vidéos-neuves";
    fs::create_directories(remplacant);
    zizuze::test::ecrire_fichier(remplacant / "clip.mp4", "autre image");
    struct Etape {
        std::string nom;
        std::function<void()> avant;
        std::string debut;
        std::string corps; // of a 200 answer
    };
    const std::vector<Etape> etapes{
        {"première", [] {}, "HTTP/1.1 200 OK\r\n", "image"},
        {"deuxième", [] {}, "HTTP/1.1 200 OK\r\n", "image"},
        {"troisième", [] {}, "HTTP/1.1 200 OK\r\n", "image"},
        {"dossier déplacé", [&] { fs::rename(partage, ailleurs); }, "HTTP/1.1 404", ""},
        {"autre dossier à sa place", [&] { fs::rename(remplacant, partage); }, "HTTP/1.1 200 OK\r\n", "autre image"},
        {"dossier revenu",
         [&] {
             fs::rename(partage, remplacant);
             fs::rename(ailleurs, partage);
         },
         "HTTP/1.1 200 OK\r\n", "image"},
        {"fichier remplacé",
         [&] {
             zizuze::test::ecrire_fichier(partage / "clip.tmp", "nouvelle image");
             fs::rename(partage / "clip.tmp", partage / "clip.mp4");
         },
         "HTTP/1.1 200 OK\r\n", "nouvelle image"},
        {"même fichier", [] {}, "HTTP/1.1 200 OK\r\n", "nouvelle image"},
        {"fichier réécrit sur place", [&] { zizuze::test::ecrire_fichier(partage / "clip.mp4", "image réécrite, plus longue"); },
         "HTTP/1.1 200 OK\r\n", "image réécrite, plus longue"},
        {"lien à sa place",
         [&] {
             zizuze::test::ecrire_fichier(env.home() / "dehors.mp4", "hors du partage");
             fs::remove(partage / "clip.mp4");
             fs::create_symlink(env.home() / "dehors.mp4", partage / "clip.mp4");
         },
         "HTTP/1.1 404", ""},
        {"fichier revenu",
         [&] {
             fs::remove(partage / "clip.mp4");
             zizuze::test::ecrire_fichier(partage / "clip.mp4", "image");
         },
         "HTTP/1.1 200 OK\r\n", "image"},
        {"fichier effacé", [&] { fs::remove(partage / "clip.mp4"); }, "HTTP/1.1 404", ""},
        {"fichier rendu", [&] { zizuze::test::ecrire_fichier(partage / "clip.mp4", "image"); }, "HTTP/1.1 200 OK\r\n",
         "image"},
        {"billet expiré", [&] { horloge->store(t0 + 60); }, "HTTP/1.1 403", ""},
        {"horloge revenue", [&] { horloge->store(t0); }, "HTTP/1.1 200 OK\r\n", "image"},
    };
    zizuze::test::ConnexionTls connexion(port());
    ASSERT_TRUE(connexion.connectee());
    for (const auto& e : etapes) {
        e.avant();
        ASSERT_TRUE(connexion.envoyer(demande_clip)) << e.nom;
        const auto r = connexion.lire_reponse();
        EXPECT_TRUE(r.starts_with(e.debut)) << e.nom << "\n" << r;
        EXPECT_TRUE(gardee(r)) << e.nom << "\n" << r;
        if (!e.corps.empty()) {
            EXPECT_TRUE(r.ends_with("\r\n\r\n" + e.corps)) << e.nom << "\n" << r;
        }
    }
    // A range asked once is not the next request's: that one gets the whole file.
    const auto demande_plage = demande("/zizuze/v1/fichier?f=" + id + "&x=1", lecture,
                                       "X-Zizuze-Profil: " + billet_court + "\r\nRange: bytes=1-3\r\n");
    ASSERT_TRUE(connexion.envoyer(demande_plage + demande_clip));
    const auto partielle = connexion.lire_reponse();
    EXPECT_TRUE(partielle.starts_with("HTTP/1.1 206")) << partielle;
    EXPECT_TRUE(partielle.ends_with("\r\n\r\nmag")) << partielle;
    const auto entiere = connexion.lire_reponse();
    EXPECT_TRUE(entiere.starts_with("HTTP/1.1 200 OK\r\n")) << entiere;
    EXPECT_TRUE(entiere.ends_with("\r\n\r\nimage")) << entiere;
}

// A quiet kept-alive connection is let go after the idle time, without a journal line.
TEST_F(ServeurEcrans, ConnexionGardeeFermeeApresLeRepos)
{
    demarrer();
    contexte().delai_repos_ms = 300;
    zizuze::test::ConnexionTls connexion(port());
    ASSERT_TRUE(connexion.envoyer(demande("/zizuze/v1/info", lecture)));
    testing::internal::CaptureStderr();
    const auto r = connexion.lire_reponse();
    EXPECT_TRUE(gardee(r)) << r;
    EXPECT_TRUE(connexion.fermee_dans(20s));
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(journal.find("écrans :"), std::string::npos) << journal;
}

// The next request on a kept-alive connection, its TLS record coming a byte at a time: the
// wait for it ends with its first byte, and the head's deadline then holds as for a first
// request.
TEST_F(ServeurEcrans, SuiteGoutteAGoutteCoupeeALEcheance)
{
    demarrer();
    contexte().delai_repos_ms = 120000;
    contexte().delai_tete_ms = 1000;
    zizuze::test::ConnexionTls connexion(port());
    ASSERT_TRUE(connexion.envoyer(demande("/zizuze/v1/info", lecture)));
    ASSERT_TRUE(gardee(connexion.lire_reponse()));
    testing::internal::CaptureStderr();
    const auto debut = std::chrono::steady_clock::now();
    const bool coupee = connexion.envoyer_goutte_a_goutte(demande("/zizuze/v1/info", lecture), 100ms, 10s);
    const auto duree = std::chrono::steady_clock::now() - debut;
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(coupee);
    EXPECT_GE(duree, 900ms);
    EXPECT_LT(duree, 5s);
    EXPECT_NE(journal.find("écrans : 127.0.0.1 trop lent pour envoyer sa requête, connexion fermée"), std::string::npos)
        << journal;
}

// Sends `envoyees` requests at once and reads a connection's hundred answers, the last of
// which says it closes.
void cent_reponses(zizuze::test::ConnexionTls& connexion, const std::string& jeton, int envoyees)
{
    std::string toutes;
    for (int i = 0; i < envoyees; ++i)
        toutes += demande("/zizuze/v1/info", jeton);
    ASSERT_TRUE(connexion.envoyer(toutes));
    for (int i = 1; i <= 100; ++i) {
        const auto r = connexion.lire_reponse();
        ASSERT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << i << r;
        ASSERT_EQ(gardee(r), i < 100) << i << r;
    }
}

// At most a hundred requests per connection: the hundredth says it closes.
TEST_F(ServeurEcrans, CentRequetesParConnexionAuPlus)
{
    demarrer();
    zizuze::test::ConnexionTls connexion(port());
    ASSERT_NO_FATAL_FAILURE(cent_reponses(connexion, lecture, 101));
    EXPECT_TRUE(connexion.fermee_dans(20s));
}

// A connection past its last answer gives its slot back before its close, which waits for
// the client's own: a client that still holds eleven quiet connections and reconnects the
// moment its twelfth closed is served.
TEST_F(ServeurEcrans, ConnexionFinieRendSaPlaceAussitot)
{
    demarrer();
    contexte().delai_repos_ms = 120000;
    std::vector<std::unique_ptr<zizuze::test::ConnexionTls>> au_repos;
    for (std::uint32_t i = 0; i + 1 < CONNEXIONS_PAR_ADRESSE; ++i) {
        au_repos.push_back(std::make_unique<zizuze::test::ConnexionTls>(port()));
        ASSERT_TRUE(au_repos.back()->envoyer(demande("/zizuze/v1/info", lecture)));
        const auto r = au_repos.back()->lire_reponse();
        ASSERT_TRUE(gardee(r)) << i << r;
    }
    // The last of its hundred answers closes it; the client does not close its side.
    zizuze::test::ConnexionTls derniere(port());
    ASSERT_NO_FATAL_FAILURE(cent_reponses(derniere, lecture, 100));
    zizuze::test::ConnexionTls suivante(port());
    ASSERT_TRUE(suivante.connectee());
    ASSERT_TRUE(suivante.envoyer(demande("/zizuze/v1/info", lecture)));
    const auto r = suivante.lire_reponse();
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << r;
    EXPECT_TRUE(derniere.fermee_dans(20s));
}

// Every slot held by a phone's quiet kept-alive connection: a new connection of a phone is
// still served, the connection quiet the longest making room.
TEST_F(ServeurEcrans, ConnexionsAuReposCedentLeurPlace)
{
    demarrer();
    contexte().delai_repos_ms = 120000;
    std::vector<std::unique_ptr<zizuze::test::ConnexionTls>> au_repos;
    for (std::uint32_t i = 0; i < CONNEXIONS_MAX; ++i) {
        au_repos.push_back(std::make_unique<zizuze::test::ConnexionTls>(port(), 0x7F000000u + 10u + i));
        ASSERT_TRUE(au_repos.back()->envoyer(demande("/zizuze/v1/info", lecture)));
        const auto r = au_repos.back()->lire_reponse();
        ASSERT_TRUE(gardee(r)) << i << r;
        // Quiet from when its thread waits for its next request, which may come after the
        // answer has reached the client: the next one opens once this one waits.
        ASSERT_TRUE(zizuze::test::attendre(
            [&] { return contexte().connexions.en_attente.verrouiller()->size() == i + 1; }, std::chrono::seconds(30)))
            << i;
    }
    zizuze::test::ConnexionTls telephone(port(), 0x7F000000u + 10u);
    ASSERT_TRUE(telephone.connectee());
    ASSERT_TRUE(telephone.envoyer(demande("/zizuze/v1/info", lecture)));
    const auto r = telephone.lire_reponse();
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << r;
    EXPECT_TRUE(au_repos.front()->fermee_dans(20s));
}

// The stop ends every connection thread before it returns, a quiet kept-alive connection
// and a head still coming included.
TEST_F(ServeurEcrans, ArretAttendLesFilsDeConnexion)
{
    demarrer();
    contexte().delai_repos_ms = 120000;
    zizuze::test::ConnexionTls gardee_ouverte(port());
    ASSERT_TRUE(gardee_ouverte.envoyer(demande("/zizuze/v1/info", lecture)));
    ASSERT_TRUE(gardee(gardee_ouverte.lire_reponse()));
    zizuze::test::ConnexionTls lente(port());
    ASSERT_TRUE(lente.envoyer("GET /zizuze/v1/info HT"));
    ASSERT_TRUE(zizuze::test::attendre([] { return fils_de_connexion().size() >= 2; }, std::chrono::seconds(30)));
    arreter_serveur_ecrans(*verrouiller_ecrans(ecrans).value());
    EXPECT_TRUE(fils_de_connexion().empty()) << fils_de_connexion().size();
    EXPECT_TRUE(gardee_ouverte.fermee_dans(5s));
}

} // namespace
