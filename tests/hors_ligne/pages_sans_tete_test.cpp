// The headless backend with the program's page table: the offline home page and its models
// are answered as on GTK; unknown paths and other hosts still find nothing.
#include <gtest/gtest.h>

#include <thread>

#include "cadre/application.hpp"
#include "cadre/pages_locales/pages_locales.hpp"
#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "configuration/configuration.hpp"

using namespace zizuze;

TEST(PagesSansTete, PagesEmbarqueesServies)
{
    auto m = std::make_unique<cadre::MoteurSansTete>(pages_locales::page);
    auto* moteur = m.get();
    cadre::Constructeur c(std::move(m));
    auto contexte = configuration::contexte_genere({});
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    std::thread boucle([&] { appli->executer([](cadre::Application&, cadre::EvenementExecution&) {}); });
    moteur->attendre_pret();

    auto demander = [&](const std::string& uri) {
        cadre::RequeteHttp r;
        r.methode = "GET";
        r.uri = uri;
        return moteur->requete_schema(std::string(cadre::SCHEMA_LOCAL), "main", std::move(r)).get();
    };
    auto page = demander("zizuze-appli://localhost/hors-ligne/index.html");
    EXPECT_EQ(page.statut, 200);
    std::string html(page.corps.begin(), page.corps.end());
    EXPECT_NE(html.find("zizuze_ohl_accueil.js"), std::string::npos);
    ASSERT_FALSE(page.entetes.empty());
    EXPECT_EQ(page.entetes[0].second, "text/html; charset=utf-8");
    EXPECT_EQ(demander("zizuze-appli://localhost/hors-ligne/").statut, 200);
    EXPECT_EQ(demander("zizuze-appli://localhost/hors-ligne/modeles/en/vierge.xlsx").statut, 200);
    EXPECT_EQ(demander("zizuze-appli://localhost/absente.html").statut, 404);
    EXPECT_EQ(demander("zizuze-appli://ailleurs/hors-ligne/index.html").statut, 404);

    appli->quitter(0);
    boucle.join();
}
