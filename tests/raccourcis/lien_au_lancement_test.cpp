// A site link handed over at launch: the first start opens the main window on its page, a
// second launch sends the running main window there and shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../cadre/essai.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/preparation.hpp"
#include "demarrage/principale.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/etat.hpp"

using namespace zizuze;

namespace {

test::ReglagesEssai reglages()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<hors_ligne::HorsLigne>(); };
    r.execution = demarrage::traiter_evenement_execution;
    return r;
}

std::string adresse_principale(const std::vector<std::string>& arguments)
{
    test::AppliEssai essai(reglages());
    essai.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI));
    essai.moteur().sur_boucle([&] { (void)demarrage::preparer_application_avec(essai.appli(), arguments, "/"); });
    essai.moteur().sur_boucle([] {});
    auto f = essai.moteur().fenetre("main");
    return f ? f->description.url_complete : "(pas de fenêtre)";
}

} // namespace

TEST(LienAuLancement, PremierDemarrageSurLaPageDuLien)
{
    const std::string site = test::SITE_ESSAI;
    EXPECT_EQ(adresse_principale({"brenza-desktop", "zizuze://ouvrir/agenda/"}), site + "/agenda");
    EXPECT_EQ(adresse_principale({"brenza-desktop", "zizuze://ouvrir/inconnu", "zizuze://ouvrir/games"}),
              site + "/games");
    EXPECT_EQ(adresse_principale({"brenza-desktop", "zizuze://ouvrir/Agenda"}), site);
}

TEST(LienAuLancement, SecondLancementEnvoieLaPrincipale)
{
    test::AppliEssai essai;
    auto& m = essai.moteur();
    auto f = essai.fenetre("main");
    ASSERT_TRUE(f.cacher());
    m.sur_boucle([&] { demarrage::preparation_terminee(essai.appli()); });

    m.sur_boucle([&] {
        demarrage::seconde_instance(essai.appli(), {"brenza-desktop", " zizuze://ouvrir/chat "}, "/",
                                    std::chrono::steady_clock::now());
    });
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!m.fenetre("main")->etat.visible) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto principale = m.fenetre("main");
    EXPECT_TRUE(principale->etat.visible);
    ASSERT_FALSE(principale->scripts.empty());
    EXPECT_EQ(principale->scripts.back(), fenetre_principale::script_aller("/chat"));
}
