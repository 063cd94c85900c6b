// Our WebSocket client against a scripted loopback peer: opening, control frames, size
// limits, refused frames and the tunnel's byte stream; plus the pure rules of the link.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "pair_scripte.hpp"
#include "relais/boucle.hpp"
#include "relais/lien.hpp"
#include "relais/requete_relais.hpp"
#include "relais/trame.hpp"
#include "relais/tunnel.hpp"

using namespace zizuze::ecrans;
using namespace zizuze::relais;
using zizuze::test::Pair;
using zizuze::test::PairScripte;
using zizuze::test::trame_serveur;

namespace {

LienRelais ouvrir(std::uint16_t port)
{
    auto l = relais_ouvrir(AdresseRelais{"127.0.0.1", port, "/ws", false}, "?role=pc", "jeton-essai");
    if (!l)
        throw std::runtime_error("ouverture : " + l.error().texte());
    return std::move(*l);
}

std::string erreur_de(std::expected<MessageRelais, ErreurFlux> m)
{
    return m ? std::string("(message)") : m.error().message;
}

} // namespace

TEST(LienRelais, PingRecoitLeMemePongEtNEstJamaisRendu)
{
    std::optional<zizuze::test::TrameLue> pong;
    {
        PairScripte pair([&](Pair& p) {
            p.envoyer(trame_serveur(PING, "abc") + trame_serveur(PONG, "x") + trame_serveur(TEXTE, "fin"));
            pong = p.lire_trame();
        });
        auto lien = ouvrir(pair.port());
        auto m = relais_lire_message(lien);
        ASSERT_TRUE(m) << m.error().message;
        ASSERT_TRUE(std::holds_alternative<Texte>(*m));
        EXPECT_EQ(std::get<Texte>(*m).texte, "fin");
    }
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, PONG);
    EXPECT_TRUE(pong->masquee);
    EXPECT_TRUE(pong->fin);
    EXPECT_EQ(pong->charge, "abc");
}

TEST(LienRelais, FermetureDUnOctetDonne1005EchoVideEtPlusDePong)
{
    std::optional<zizuze::test::TrameLue> echo, apres;
    {
        PairScripte pair([&](Pair& p) {
            p.envoyer(trame_serveur(FERMETURE, "x"));
            echo = p.lire_trame();
            p.envoyer(trame_serveur(PING, "p") + trame_serveur(FERMETURE, std::string("\x03\xe8", 2) + "bye"));
            apres = p.lire_trame(500);
        });
        auto lien = ouvrir(pair.port());
        auto m = relais_lire_message(lien);
        ASSERT_TRUE(m) << m.error().message;
        ASSERT_TRUE(std::holds_alternative<Fermeture>(*m));
        EXPECT_EQ(std::get<Fermeture>(*m).code, 1005);
        EXPECT_TRUE(lien.fermeture_envoyee);
        // After our close: the ping is not answered and no second close goes out.
        auto second = relais_lire_message(lien);
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_EQ(std::get<Fermeture>(*second).code, 1000);
        EXPECT_EQ(std::get<Fermeture>(*second).raison, "bye");
    }
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->opcode, FERMETURE);
    EXPECT_EQ(echo->charge, "");
    EXPECT_FALSE(apres) << "rien après la fermeture, opcode " << int(apres ? apres->opcode : 0);
}

TEST(LienRelais, LimitesDeTrameEtDeMessage)
{
    struct Cas {
        const char* nom;
        std::string octets;
        std::string erreur; // empty: a binary message of `taille`
        std::size_t taille = 0;
    };
    const std::string bloc(600000, 'a');
    const std::vector<Cas> cas{
        {"deux fragments de 600000", trame_serveur(BINAIRE, bloc, false) + trame_serveur(SUITE, bloc, true),
         "message trop grand"},
        {"trame de 1048577 annoncée sur 64 bits", trame_serveur(BINAIRE, std::string(16, 'b'), true, true).replace(2, 8, std::string("\0\0\0\0\0\x10\0\x01", 8)),
         "trame trop grande"},
        {"trame de 1048576", trame_serveur(BINAIRE, std::string(1048576, 'c'), true, true), "", 1048576},
        {"fragments jusqu'à 1048576", trame_serveur(BINAIRE, std::string(524288, 'd'), false) +
                                          trame_serveur(SUITE, std::string(524288, 'e'), true),
         "", 1048576},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        PairScripte pair([&](Pair& p) {
            p.envoyer(c.octets);
            (void)p.lire_trame(1000);
        });
        auto lien = ouvrir(pair.port());
        auto m = relais_lire_message(lien);
        if (c.erreur.empty()) {
            ASSERT_TRUE(m) << m.error().message;
            EXPECT_EQ(std::get<Binaire>(*m).octets.size(), c.taille);
        } else {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error().message, c.erreur);
            EXPECT_EQ(m.error().genre, GenreErreurFlux::donnees_invalides);
        }
        relais_couper_socket(lien);
    }
}

TEST(LienRelais, TramesRefusees)
{
    const std::vector<std::pair<std::string, std::string>> cas{
        {std::string("\xc2\x00", 2), "bits réservés"},
        {std::string("\x82\x81\x01\x02\x03\x04x", 7), "trame du serveur masquée"},
        {trame_serveur(SUITE, "x"), "trame inattendue"},
        {trame_serveur(3, "x"), "trame inattendue"},
        {trame_serveur(TEXTE, "a", false) + trame_serveur(BINAIRE, "b"), "trame inattendue"},
        {trame_serveur(TEXTE, "\xff\xfe"), "texte"},
        {trame_serveur(TEXTE, "\xc3", false) + trame_serveur(SUITE, "(", true), "texte"},
    };
    for (const auto& [octets, attendu] : cas) {
        SCOPED_TRACE(attendu);
        PairScripte pair([&](Pair& p) {
            p.envoyer(octets);
            (void)p.lire_trame(1000);
        });
        auto lien = ouvrir(pair.port());
        EXPECT_EQ(erreur_de(relais_lire_message(lien)), attendu);
        relais_couper_socket(lien);
    }
}

TEST(LienRelais, TexteFragmenteRecolle)
{
    PairScripte pair([&](Pair& p) {
        p.envoyer(trame_serveur(TEXTE, "\xc3", false) + trame_serveur(PING, "") + trame_serveur(SUITE, "\xa9t\xc3\xa9", true));
        (void)p.lire_trame(1000);
    });
    auto lien = ouvrir(pair.port());
    auto m = relais_lire_message(lien);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(std::get<Texte>(*m).texte, "été");
}

TEST(LienRelais, LecturePasseeLeDelaiEstUnDelai)
{
    PairScripte pair([&](Pair& p) { (void)p.lire_trame(1500); });
    auto lien = ouvrir(pair.port());
    lien.delais->lecture_ms.exchange(200);
    auto m = relais_lire_message(lien);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().genre, GenreErreurFlux::delai);
}

TEST(Tunnel, EcritureCoupeeA65536EtLecturesEnMorceaux)
{
    std::optional<zizuze::test::TrameLue> trame;
    {
        PairScripte pair([&](Pair& p) {
            trame = p.lire_trame();
            p.envoyer(trame_serveur(BINAIRE, "") + trame_serveur(BINAIRE, "0123456789") + trame_serveur(TEXTE, "t"));
            (void)p.lire_trame(1000);
        });
        Tunnel t(ouvrir(pair.port()));
        const std::string gros(200000, 'z');
        auto n = tunnel_ecrire(t, gros);
        ASSERT_TRUE(n) << n.error().message;
        EXPECT_EQ(*n, 65536u);
        char tampon[4];
        auto l = tunnel_lire(t, tampon, sizeof tampon);
        ASSERT_TRUE(l);
        EXPECT_EQ(std::string(tampon, *l), "0123");
        l = tunnel_lire(t, tampon, sizeof tampon);
        EXPECT_EQ(std::string(tampon, *l), "4567");
        l = tunnel_lire(t, tampon, sizeof tampon);
        EXPECT_EQ(std::string(tampon, *l), "89");
        l = tunnel_lire(t, tampon, sizeof tampon);
        ASSERT_FALSE(l);
        EXPECT_EQ(l.error().message, "texte dans un tunnel");
        relais_couper_socket(t.lien);
    }
    ASSERT_TRUE(trame);
    EXPECT_EQ(trame->opcode, BINAIRE);
    EXPECT_TRUE(trame->masquee);
    EXPECT_EQ(trame->charge, std::string(65536, 'z'));
}

TEST(Tunnel, ApresLaFermetureDuPairFinDeFluxEtEcrituresRefusees)
{
    std::optional<zizuze::test::TrameLue> fin;
    {
        PairScripte pair([&](Pair& p) {
            p.envoyer(trame_serveur(BINAIRE, "ab") + trame_serveur(FERMETURE, std::string("\x03\xe8", 2)));
            fin = p.lire_trame();
        });
        Tunnel t(ouvrir(pair.port()));
        char tampon[8];
        EXPECT_EQ(*tunnel_lire(t, tampon, sizeof tampon), 2u);
        EXPECT_EQ(*tunnel_lire(t, tampon, sizeof tampon), 0u);
        EXPECT_EQ(*tunnel_lire(t, tampon, sizeof tampon), 0u);
        auto e = tunnel_ecrire(t, "x");
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().message, "tunnel fermé");
    }
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->opcode, FERMETURE);
    EXPECT_EQ(fin->charge, std::string("\x03\xe8", 2));
}

TEST(Tunnel, RelaisFermerEnvoieCodeEtRaison)
{
    std::optional<zizuze::test::TrameLue> fermeture;
    {
        PairScripte pair([&](Pair& p) {
            fermeture = p.lire_trame();
            p.envoyer(trame_serveur(FERMETURE, std::string("\x11\x30", 2)));
        });
        relais_fermer(Tunnel(ouvrir(pair.port())), 4400, "client");
    }
    ASSERT_TRUE(fermeture);
    EXPECT_EQ(fermeture->opcode, FERMETURE);
    EXPECT_EQ(fermeture->charge, std::string("\x11\x30", 2) + "client");
}

TEST(Ouverture, RequeteEtReponsesDeLaPoignee)
{
    struct Cas {
        const char* nom;
        std::function<std::string(const std::string&)> reponse;
        std::optional<std::uint16_t> refus; // none: opened
    };
    const std::vector<Cas> cas{
        {"101 juste", {}, std::nullopt},
        {"clé fausse", [](const std::string&) {
             return std::string("HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n");
         }, 0},
        {"sans clé", [](const std::string&) { return std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n"); }, 0},
        {"200", [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); }, 200},
        {"401", [](const std::string&) { return std::string("HTTP/1.1 401 Unauthorized\r\n\r\n"); }, 401},
        {"nom en capitales, blancs", [](const std::string& cle) {
             return "HTTP/1.1 101 OK\r\n  SEC-WEBSOCKET-ACCEPT :  " + zizuze::test::accept_de(cle) + " \t\r\n\r\n";
         }, std::nullopt},
        {"tête trop longue", [](const std::string&) {
             return "HTTP/1.1 101 OK\r\nX: " + std::string(9000, 'a');
         }, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        std::expected<LienRelais, ErreurOuverture> lien = std::unexpected(ErreurOuverture{});
        {
            PairScripte pair([&](Pair& p) { (void)p.lire_trame(300); }, c.reponse);
            lien = relais_ouvrir(AdresseRelais{"127.0.0.1", pair.port(), "/musique-relais/ws", false}, "?role=flux&flux=ab",
                                 "pr2.x");
            if (lien)
                relais_couper_socket(*lien);
        }
        if (c.refus) {
            ASSERT_FALSE(lien);
            EXPECT_EQ(lien.error().statut_refus, c.refus);
        } else {
            EXPECT_TRUE(lien) << lien.error().texte();
        }
    }
}

TEST(Ouverture, EnteteHostEtOctetsApresLaTete)
{
    // Over a socket we connect ourselves: the Host value follows the scheme's default port.
    for (const auto& [adresse, host] : std::vector<std::pair<AdresseRelais, std::string>>{
             {AdresseRelais{"relais.test", 443, "/ws", true}, "relais.test"},
             {AdresseRelais{"relais.test", 8443, "/ws", true}, "relais.test:8443"},
             {AdresseRelais{"localhost", 80, "/ws", false}, "localhost"},
         }) {
        SCOPED_TRACE(host);
        PairScripte pair(
            [&](Pair& p) { (void)p.lire_trame(300); },
            [&](const std::string& cle) {
                return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + zizuze::test::accept_de(cle) +
                       "\r\n\r\n" + trame_serveur(TEXTE, "tout de suite");
            });
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(pair.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        auto lien = relais_poignee(transport_socket(fd), adresse, "?role=pc", "pr2.jeton");
        ASSERT_TRUE(lien) << lien.error().texte();
        auto m = relais_lire_message(*lien);
        ASSERT_TRUE(m);
        EXPECT_EQ(std::get<Texte>(*m).texte, "tout de suite");
        relais_couper_socket(*lien);
        pair.attendre();
        const auto& r = pair.requete();
        EXPECT_TRUE(r.starts_with("GET /ws?role=pc HTTP/1.1\r\nHost: " + host + "\r\n")) << r;
        for (const char* ligne : {"\r\nUpgrade: websocket\r\n", "\r\nConnection: Upgrade\r\n",
                                  "\r\nSec-WebSocket-Version: 13\r\n", "\r\nAuthorization: Bearer pr2.jeton\r\n",
                                  "\r\nUser-Agent: ZIZUZE-PC/1.1.81 ("})
            EXPECT_NE(r.find(ligne), std::string::npos) << ligne << "\n" << r;
        const auto k = r.find("Sec-WebSocket-Key: ");
        ASSERT_NE(k, std::string::npos);
        EXPECT_EQ(r.find("\r\n", k) - k - 19, 24u); // 16 random bytes in base64
    }
}

TEST(RelaisPur, StatutEtAccept)
{
    EXPECT_EQ(statut_poignee("HTTP/1.1 101 Switching"), 101);
    EXPECT_EQ(statut_poignee("  HTTP/1.1\t429"), 429);
    EXPECT_EQ(statut_poignee("HTTP/1.1 70000 x"), 0);
    EXPECT_EQ(statut_poignee("HTTP/1.1"), 0);
    EXPECT_EQ(statut_poignee("HTTP/1.1 2x0"), 0);
    // The example key of the protocol's own text.
    EXPECT_EQ(cle_accept_attendue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_FALSE(relais_accept_conforme("Sec-WebSocket-Accept: S3PPLMBITXAQ9KYGZZHZRBK+XOO=", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    EXPECT_FALSE(relais_accept_conforme("Sec-WebSocket-Accept-Bis: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

TEST(RelaisPur, NomsDnsDuServeurTls)
{
    for (const auto& [hote, bon] : std::vector<std::pair<std::string, bool>>{
             {"relais.brenza.com", true}, {"127.0.0.1", true}, {"localhost", true}, {"a-b.c", true},
             {"", false}, {"-a.com", false}, {"a-.com", false}, {"a..b", false}, {"1.2.3", false},
             {std::string(64, 'a') + ".com", false}, {"a.", false}})
        EXPECT_EQ(relais_nom_dns(hote), bon) << hote;
}

TEST(RelaisPur, LimiteDeSilence)
{
    using std::chrono::milliseconds;
    for (const auto& [ping, limite] : std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>>{
             {1000, 12500}, {30000, 75000}, {200000, 300000}, {-1, 75000}, {std::nullopt, 75000}, {0, 12500},
             {5001, 12502}})
        EXPECT_EQ(limite_silence(ping), milliseconds(limite)) << ping.value_or(-99);
}

TEST(RelaisPur, DelaisDeReprise)
{
    using zizuze::coquille::FinLien;
    using G = FinLien::Genre;
    struct Cas {
        FinLien fin;
        std::uint32_t n;
        double base; // the delay runs from base/2 (r = 0) to base (r -> 1)
    };
    for (const auto& c : std::vector<Cas>{
             {{G::Reseau, 0}, 0, 1},         {{G::Reseau, 0}, 3, 8},         {{G::Reseau, 0}, 9, 60},
             {{G::Refus, 401}, 0, 120},      {{G::Refus, 403}, 1, 240},      {{G::Refus, 401}, 9, 1800},
             {{G::Refus, 429}, 0, 30},       {{G::Refus, 503}, 5, 600},      {{G::Refus, 500}, 2, 20},
             {{G::Refus, 0}, 8, 600},        {{G::Ferme, 1001}, 3, 8},       {{G::Ferme, 1001}, 10, 60},
             {{G::Ferme, 4401}, 0, 120},     {{G::Ferme, 4409}, 7, 300},     {{G::Ferme, 4429}, 1, 60},
             {{G::Ferme, 1002}, 4, 16},      {{G::Reseau, 0}, 4294967295u, 60},
         }) {
        SCOPED_TRACE(c.fin.forme() + " n=" + std::to_string(c.n));
        EXPECT_DOUBLE_EQ(delai_reprise(c.fin, c.n, 0.0), c.base / 2);
        EXPECT_NEAR(delai_reprise(c.fin, c.n, 0.9999999), c.base, c.base * 1e-6);
    }
    for (std::uint32_t n : {0u, 1u, 2u}) {
        EXPECT_DOUBLE_EQ(delai_reprise(FinLien{G::Ferme, 1001}, n, 0.0), 2.0);
        EXPECT_NEAR(delai_reprise(FinLien{G::Ferme, 1001}, n, 0.9999999), 10.0, 1e-5);
    }
}

TEST(RelaisPur, AdresseDuClient)
{
    EXPECT_EQ(adresse_client_relais("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee").texte(), "fd51:7569:7661:b8d:2ba1:9ef1:ead5:8f47");
    EXPECT_EQ(adresse_client_relais("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"),
              adresse_client_relais("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
    EXPECT_NE(adresse_client_relais("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"),
              adresse_client_relais("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeef"));
}

TEST(BoucleRelais, ArretPendantUneOuvertureSansReponse)
{
    // The relay takes the connection and does not answer the upgrade for 6 s.
    PairScripte pair([](Pair& p) { (void)p.lire_trame(3000); },
                     [](const std::string&) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(6000));
                         return std::string();
                     });
    auto arret = std::make_shared<std::atomic<bool>>(false);
    EntreesBoucle e;
    const auto adr = "ws://127.0.0.1:" + std::to_string(pair.port()) + "/ws";
    e.configuration = [adr] { return std::optional<ConfigurationRelais>(ConfigurationRelais{adr, "pr2.x"}); };
    e.arret = arret;
    bool attente = false;
    e.attendre = [&](std::chrono::nanoseconds) { attente = true; };
    std::thread fil([e = std::move(e)]() mutable { relais_boucle(std::move(e)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto debut = std::chrono::steady_clock::now();
    arret->store(true);
    fil.join();
    // Not waiting for the relay's answer (5.6 s more), however late a busy machine runs the loop.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(3));
    EXPECT_FALSE(attente) << "pas de nouvel essai après l'arrêt";
}

TEST(Adresse, AdresseDuRelais)
{
    struct Cas {
        std::string texte, erreur, hote, chemin;
        std::uint16_t port;
    };
    const Cas cas[] = {
        {"ws://10.0.0.5:8080/x", "en clair : boucle locale seulement", "", "", 0},
        {"ws://localhost:8080/x", "", "localhost", "/x", 8080},
        {"ws://127.0.0.1/x", "", "127.0.0.1", "/x", 80},
        {"ws://LOCALHOST/x", "en clair : boucle locale seulement", "", "", 0},
        {"wss://host", "", "host", "/", 443},
        {"wss://host:", "port invalide", "", "", 0},
        {"wss://host:+443/x", "", "host", "/x", 443},
        {"wss://[::1]/x", "port invalide", "", "", 0},
        {"wss://[::1]:443/x", "hôte invalide : [::1]", "", "", 0},
        {"wss://host/a?b", "chemin invalide", "", "", 0},
        {"https://host/", "wss:// attendu", "", "", 0},
        {"wss://host:65536/", "port invalide", "", "", 0},
    };
    for (const auto& c : cas) {
        auto a = relais_adresse(c.texte);
        if (c.erreur.empty()) {
            ASSERT_TRUE(a) << c.texte;
            EXPECT_EQ(a->hote, c.hote);
            EXPECT_EQ(a->chemin, c.chemin);
            EXPECT_EQ(a->port, c.port);
        } else {
            ASSERT_FALSE(a) << c.texte;
            EXPECT_EQ(a.error(), c.erreur);
        }
    }
}
