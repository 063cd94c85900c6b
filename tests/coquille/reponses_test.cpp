#include "coquille/reponses.hpp"
#include "coquille/site.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace zizuze::coquille;
using zizuze::test::DossierTemporaire;
using zizuze::test::EnvironnementIsole;
using zizuze::test::ecrire_fichier;

TEST(Plages, EnteteRange)
{
    struct Cas {
        std::optional<std::string_view> entete;
        std::uint64_t total;
        std::optional<PlageOctets> attendu;
    };
    using P = PlageOctets;
    const Cas cas[] = {
        {"bytes=0-", 10, P{0, 10}},
        {"bytes=-3", 10, P{7, 10}},
        {"bytes=-20", 10, P{0, 10}},
        {"bytes=5-2", 10, std::nullopt},
        {"bytes=10-", 10, std::nullopt},
        {"bytes=2-100", 10, P{2, 10}},
        {"Bytes=0-1", 10, std::nullopt},
        {"bytes=0-1,5-6", 10, P{0, 2}},
        {"bytes=-0", 10, std::nullopt},
        {"bytes=x-3", 10, std::nullopt},
        {"bytes=+2-+4", 10, P{2, 5}},
        {"  bytes= 3 - 4 , 7-8 ", 10, P{3, 5}},
        {"bytes=-", 10, std::nullopt},
        {"bytes=5", 10, std::nullopt},
        {"bytes=", 10, std::nullopt},
        {"bytes=1-2-3", 10, std::nullopt},
        {"bytes=99999999999999999999-", 10, std::nullopt},  // overflow
        {"bytes=0-99999999999999999999", 10, std::nullopt},
        {"octets=0-1", 10, std::nullopt},
        {std::nullopt, 10000000, P{0, 4194304}},
        {"   ", 10000000, P{0, 4194304}},
        {"bytes=5000000-", 10000000, P{5000000, 9194304}},
        {"bytes=-6000000", 10000000, P{4000000, 8194304}},
        {std::nullopt, 0, std::nullopt},
        {"bytes=0-0", 0, std::nullopt},
        {"bytes=0-0", 1, P{0, 1}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_plage_octets(c.entete, c.total), c.attendu)
            << (c.entete ? *c.entete : "(aucun)") << " / " << c.total;
}

TEST(Tranches, LecturesEtRefus)
{
    DossierTemporaire d;
    fs::path f = d / "f.bin";
    ecrire_fichier(f, "0123456789");
    EXPECT_EQ(lire_tranche(f, 2, 5).value(), (std::vector<std::uint8_t>{'2', '3', '4'}));
    EXPECT_EQ(lire_tranche(f, 10, 10).value(), std::vector<std::uint8_t>{});
    EXPECT_EQ(lire_tranche(f, 0, 10).value().size(), 10u);
    struct Cas {
        std::uint64_t debut, fin;
        const char* erreur;
    };
    const Cas refus[] = {
        {5, 4, "tranche refusée : début 5 après la fin 4"},
        {0, 11, "tranche refusée : fin 11 au-delà du fichier (10 octets)"},
        {12, 11, "tranche refusée : début 12 après la fin 11"},  // the first broken rule decides
    };
    for (const auto& c : refus)
        EXPECT_EQ(lire_tranche(f, c.debut, c.fin).error(), c.erreur);

    // 16 MiB pass, one byte more is refused before anything is read.
    fs::path gros = d / "gros.bin";
    {
        std::ofstream o(gros, std::ios::binary);
        o.seekp(16777216 + 100);
        o.put('z');
    }
    EXPECT_EQ(lire_tranche(gros, 100, 16777216 + 100).value().size(), 16777216u);
    EXPECT_EQ(lire_tranche(gros, 0, 16777217).error(), "tranche refusée : 16777217 octets (au plus 16777216)");

    auto absent = lire_tranche(d / "absent", 0, 1);
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().find("(os error 2)"), std::string::npos) << absent.error();
    EXPECT_FALSE(lire_tranche(fs::path(std::string((d / "f.bin").string() + std::string("\0x", 2))), 0, 1));
}

TEST(Tranches, LireAPosition)
{
    DossierTemporaire d;
    ecrire_fichier(d / "f", "abcdef");
    std::vector<std::uint8_t> tampon(4);
    EXPECT_EQ(lire_a_position(d / "f", 1, tampon).value(), 4u);
    EXPECT_EQ(std::string(tampon.begin(), tampon.end()), "bcde");
    EXPECT_EQ(lire_a_position(d / "f", 4, tampon).value(), 2u);  // short only at the end of the file
    EXPECT_EQ(lire_a_position(d / "f", 100, tampon).value(), 0u);
    EXPECT_FALSE(lire_a_position(d / "absent", 0, tampon));
    fs::create_directory(d / "dossier");
    EXPECT_FALSE(lire_a_position(d / "dossier", 0, tampon));
}

TEST(Site, Origines)
{
    struct Cas {
        const char* adresse;
        const char* origine;
    };
    const Cas cas[] = {
        {"https://brenza.com", "https://brenza.com"},
        {"https://brenza.com:443/chemin?q=1#f", "https://brenza.com"},
        {"http://brenza.com:80", "http://brenza.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://Exemple.COM:8443", "https://exemple.com:8443"},
        {"HTTPS://user:mdp@exemple.com/", "https://exemple.com"},
        {"https://[::1]:443/", "https://[::1]"},
        {"http://[2001:DB8:0:0:1:0:0:1]:8000", "http://[2001:db8::1:0:0:1]:8000"},
        {"http://0x7f.1/", "http://127.0.0.1"},
        {"https://b\xC3\xBC" "cher.de/", "https://xn--bcher-kva.de"},
        {"  https://exemple.com\t ", "https://exemple.com"},
        {"wss://relais.exemple.com/ws", "wss://relais.exemple.com"},
        {"file:///tmp/x", "null"},
        {"data:text/plain,x", "null"},
        {"zizuzevideo://localhost/x", "null"},
        {"blob:https://exemple.com/123", "https://exemple.com"},
        {"pas une adresse", "pas une adresse"},
        {"https://", "https://"},
        {"https://exemple.com:99999", "https://exemple.com:99999"},
        {"http://256.0.0.1/", "http://256.0.0.1/"},
        {"https://ex mple.com/", "https://ex mple.com/"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(origine_de(c.adresse), c.origine) << c.adresse;
}

TEST(Site, AdresseEtReponseLocale)
{
    EnvironnementIsole env;
    env.definir("BRENZA_URL", std::nullopt);
    EXPECT_EQ(url_du_site(), url_du_site_integree());
    EXPECT_EQ(url_du_site_integree().rfind("https://", 0), 0u);

    env.definir("BRENZA_URL", " http://127.0.0.1:8123/ ");
    EXPECT_EQ(url_du_site(), " http://127.0.0.1:8123/ ");  // taken unchanged
    ReponseLocale r = reponse_locale(404);
    EXPECT_EQ(r.statut, 404);
    ASSERT_EQ(r.entetes.size(), 1u);
    EXPECT_EQ(r.entetes[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.entetes[0].second, "http://127.0.0.1:8123");
    EXPECT_TRUE(r.corps.empty());

    env.definir("BRENZA_URL", "n'importe quoi");
    EXPECT_EQ(reponse_locale(500).entetes.at(0).second, "n'importe quoi");
    // An override that does not parse is answered unchanged; with a line break in it, it
    // must not become a second header line.
    env.definir("BRENZA_URL", "https://x.com\r\nSet-Cookie: a=b");
    EXPECT_EQ(origine_du_site(), "https://x.com\r\nSet-Cookie: a=b");
    r = reponse_locale(403);
    EXPECT_EQ(r.statut, 403);
    EXPECT_TRUE(r.entetes.empty());
    env.definir("BRENZA_URL", "\xFF");
    EXPECT_EQ(url_du_site(), url_du_site_integree());  // not valid Unicode
}
