// The reachability probe: plain-http sites by a TCP connection, https sites by the status of
// a HEAD request (against the fake HTTPS server and the test authority), and its cache.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "../cadre/essai.hpp"
#include "ecoute.hpp"
#include "faux/faux.hpp"
#include "hors_ligne/etat.hpp"
#include "hors_ligne/sonde.hpp"
#include "internet/internet_essai.hpp"

using namespace zizuze;
using namespace zizuze::hors_ligne;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// The own HTTPS client builds its TLS settings once per process: the test authority is set
// before any test of this file speaks TLS.
test::AutoriteEssai& autorite()
{
    static test::AutoriteEssai a;
    static const bool posee = [] {
        ::setenv("SSL_CERT_FILE", a.certificat().c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        return true;
    }();
    (void)posee;
    return a;
}

} // namespace

TEST(Sonde, SiteEnHttpParConnexion)
{
    test::PortLocal p;
    EXPECT_FALSE(sonder_adresse(p.origine() + "/", 1));
    ASSERT_TRUE(p.ecouter());
    EXPECT_TRUE(sonder_adresse(p.origine() + "/", 1));
    EXPECT_FALSE(sonder_adresse("http:///", 1));
}

TEST(Sonde, SiteEnHttpsParLeStatut)
{
    test::ServeurFaux serveur(autorite().emettre(test::noms_services_faux()));
    internet::internet_essai_connecter_vers("faux.zizuze.test", serveur.port());

    struct Cas {
        int statut;
        bool joignable;
    };
    for (auto c : {Cas{200, true}, Cas{301, true}, Cas{401, true}, Cas{404, true}, Cas{503, false}}) {
        serveur.scenario(json{{"routes", json::array({json{{"prefixe", "/"}, {"action", json{{"statut", c.statut}}}}})}});
        testing::internal::CaptureStderr();
        EXPECT_EQ(sonder_adresse("https://faux.zizuze.test/entree", 2), c.joignable) << c.statut;
        // A 5xx answer is unreachable without any diagnostic line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.statut;
    }
    auto j = serveur.journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back()["chemin"], "/entree");
    EXPECT_EQ(j.back()["entetes"]["connection"], "close");

    // A host that carries a port is refused before any connection.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sonder_adresse("https://faux.zizuze.test:443/", 2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hors ligne : site injoignable (hôte invalide : "),
              std::string::npos);
    internet::internet_essai_oublier();
}

TEST(Sonde, ReponseGardeeDixSecondes)
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<HorsLigne>(); };
    test::AppliEssai essai(r);
    test::PortLocal p;
    ASSERT_TRUE(p.ecouter());
    essai.env().definir("BRENZA_URL", p.origine() + "/");
    auto etat = essai.appli().etat<HorsLigne>();

    EXPECT_TRUE(hors_ligne_sonder(essai.appli(), 1));
    auto premiere = *etat->derniere_sonde.verrouiller();
    ASSERT_TRUE(premiere);
    // Within 10 seconds the stored answer serves, even though the site went away.
    essai.env().definir("BRENZA_URL", test::PortLocal().origine() + "/");
    EXPECT_TRUE(hors_ligne_sonder_si_besoin(essai.appli()));
    EXPECT_EQ(etat->derniere_sonde.verrouiller()->value().first, premiere->first);
    // An older answer is asked again.
    *etat->derniere_sonde.verrouiller() = Sonde{std::chrono::steady_clock::now() - 10s, true};
    EXPECT_FALSE(hors_ligne_sonder_si_besoin(essai.appli()));
    EXPECT_FALSE(etat->derniere_sonde.verrouiller()->value().second);
}

TEST(Sonde, AttenteBorneeQuandLeSiteSeTait)
{
    // A server that accepts the connection and never speaks: the answer comes within T + 0.5 s.
    (void)autorite();
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<HorsLigne>(); };
    test::AppliEssai essai(r);
    test::PortLocal p;
    ASSERT_TRUE(p.ecouter());
    internet::internet_essai_connecter_vers("muet.zizuze.test", p.port());
    essai.env().definir("BRENZA_URL", "https://muet.zizuze.test");
    auto debut = std::chrono::steady_clock::now();
    EXPECT_FALSE(hors_ligne_sonder(essai.appli(), 1));
    auto duree = std::chrono::steady_clock::now() - debut;
    EXPECT_LT(duree, 5s);
    internet::internet_essai_oublier();
}
