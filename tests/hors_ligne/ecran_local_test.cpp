// The switch of the main window to the local offline screen and back, on the headless
// backend with the real main window: start-up check, failed loads, return to the site.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../cadre/essai.hpp"
#include "demarrage/principale.hpp"
#include "ecoute.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "hors_ligne/etat.hpp"

using namespace zizuze;
using namespace zizuze::hors_ligne;
using namespace std::chrono_literals;

namespace {

bool attendre_court(const std::function<bool()>& c, std::chrono::milliseconds delai = 10s)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (!c()) {
        if (std::chrono::steady_clock::now() > fin)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct Monde {
    test::ReglagesEssai reglages()
    {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<HorsLigne>(); };
        return r;
    }
    test::AppliEssai essai{reglages()};
    test::PortLocal site;
    std::shared_ptr<HorsLigne> etat = essai.appli().etat<HorsLigne>();

    Monde()
    {
        essai.env().definir("BRENZA_URL", site.origine() + "/");
        auto f = demarrage::creer_fenetre_principale(essai.appli(), site.origine() + "/", true);
        if (!f)
            throw std::runtime_error(f.error());
    }
    std::string adresse() { return essai.moteur().fenetre("main")->etat.url; }
};

} // namespace

TEST(EcranLocal, AdressesDuSite)
{
    struct Cas {
        const char* echec;
        const char* base;
        bool du_site;
    };
    const Cas cas[] = {
        {"https://brenza.com/messages", "https://brenza.com", true},
        {"https://brenza.com:443/x", "https://brenza.com/", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/", true},
        {"http://127.0.0.1:8081/a", "http://127.0.0.1:8080/", false}, // another port
        {"https://autre.com/", "https://brenza.com", false},          // another host
        {"http://brenza.com/", "https://brenza.com", false},          // 80 is not 443
        {"ftp://brenza.com/", "ftp://brenza.com", false},
        {"pas une adresse", "https://brenza.com", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(adresse_du_site(c.echec, c.base), c.du_site) << c.echec;
    EXPECT_EQ(adresse_ecran_local(), "zizuze-appli://localhost/hors-ligne/index.html");
}

TEST(EcranLocal, DemarrageSansSiteMontreLEcranLocal)
{
    Monde m;
    lancer_hors_ligne_demarrage(m.essai.appli());
    ASSERT_TRUE(attendre_court([&] { return m.adresse() == adresse_ecran_local(); }, 9s)) << m.adresse();
    EXPECT_TRUE(m.etat->ecran_local.load());

    // While the local screen shows, its title becomes the window's.
    m.essai.moteur().titre_page("main", "ZIZUZE — Hors ligne");
    EXPECT_TRUE(attendre_court([&] { return m.essai.moteur().fenetre("main")->etat.titre == "ZIZUZE — Hors ligne"; }));
    EXPECT_FALSE(m.etat->site_vu.load());

    // Going back goes to the address recorded at creation, and only once.
    hors_ligne_revenir_au_site(m.essai.appli());
    EXPECT_EQ(m.adresse(), m.site.origine() + "/");
    EXPECT_EQ(m.essai.moteur().fenetre("main")->etat.titre, "Zizuze");
    EXPECT_FALSE(m.etat->ecran_local.load());
    m.essai.moteur().sur_boucle([] {});
    m.essai.moteur().naviguer("main", m.site.origine() + "/ailleurs").get();
    hors_ligne_revenir_au_site(m.essai.appli());
    EXPECT_EQ(m.adresse(), m.site.origine() + "/ailleurs");
}

TEST(EcranLocal, DemarrageApresUnePageDuSiteNeChangeRien)
{
    Monde m;
    m.essai.moteur().titre_page("main", "ZIZUZE");
    ASSERT_TRUE(attendre_court([&] { return m.etat->site_vu.load(); }));
    lancer_hors_ligne_demarrage(m.essai.appli());
    std::this_thread::sleep_for(7s);
    EXPECT_FALSE(m.etat->ecran_local.load());
    EXPECT_EQ(m.adresse(), m.site.origine() + "/");
}

TEST(EcranLocal, EchecDeChargementDuSite)
{
    Monde m;
    // A site that keeps silent, so that each probe takes its whole 3 seconds (a refused
    // connection would answer at once, before the user can move on).
    ASSERT_TRUE(m.site.se_taire());
    auto& moteur = m.essai.moteur();
    // Another host, or the site's host on another port: no probe, no switch.
    testing::internal::CaptureStderr();
    moteur.echec_chargement("main", {"https://ailleurs.example/", "g-io-error-quark", 39, "refused"});
    moteur.echec_chargement("main", {"http://127.0.0.1:1/", "g-io-error-quark", 39, "refused"});
    moteur.sur_boucle([] {});
    auto lignes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lignes.find("sonde du site"), std::string::npos) << lignes;

    // The user moves on within the probe's 3 seconds: no switch.
    moteur.echec_chargement("main", {m.site.origine() + "/a", "g-io-error-quark", 39, "refused"});
    moteur.sur_boucle([] {});
    ASSERT_TRUE(moteur.naviguer("main", m.site.origine() + "/b").get());
    std::this_thread::sleep_for(4500ms);
    EXPECT_FALSE(m.etat->ecran_local.load());

    // A failure of a site page while the site is away: the local screen, and the way back
    // leads to the failed page.
    moteur.echec_chargement("main", {m.site.origine() + "/messages?x=1", "g-io-error-quark", 39, "refused"});
    ASSERT_TRUE(attendre_court([&] { return m.adresse() == adresse_ecran_local(); })) << m.adresse();
    EXPECT_EQ(*m.etat->dernier_echec.verrouiller(), m.site.origine() + "/messages?x=1");
    // Failures are ignored while the local screen shows.
    testing::internal::CaptureStderr();
    moteur.echec_chargement("main", {m.site.origine() + "/c", "g-io-error-quark", 39, "refused"});
    moteur.sur_boucle([] {});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("sonde du site"), std::string::npos);

    hors_ligne_revenir_au_site(m.essai.appli());
    EXPECT_EQ(m.adresse(), m.site.origine() + "/messages?x=1");
    EXPECT_EQ(*m.etat->dernier_echec.verrouiller(), m.site.origine() + "/messages?x=1");
}
