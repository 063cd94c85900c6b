// The status-bar menu: fifteen entries in the system language, the icon's clicks.
#include <gtest/gtest.h>

#include "../cadre/essai.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/principale.hpp"

using namespace zizuze;

TEST(BarreEtat, QuinzeEntreesDansLaLangueDuSysteme)
{
    struct Cas {
        const char* lang;
        const char* ouvrir;
        const char* quitter;
        const char* musique;
    } cas[] = {{"de_CH.UTF-8", "ZIZUZE öffnen", "Beenden", "Musik"},
               {"fr_BE.UTF-8", "Ouvrir ZIZUZE", "Quitter", "Musique"},
               {"pt_BR.UTF-8", "Open ZIZUZE", "Quit", "Music"},
               {"it_IT.UTF-8", "Apri ZIZUZE", "Esci", "Musica"},
               {"es_ES.UTF-8", "Abrir ZIZUZE", "Salir", "Música"}};
    for (const auto& c : cas) {
        test::AppliEssai essai;
        essai.env().definir("LANGUAGE", std::nullopt);
        essai.env().definir("LC_ALL", std::nullopt);
        essai.env().definir("LC_MESSAGES", std::nullopt);
        essai.env().definir("LANG", c.lang);
        ASSERT_TRUE(demarrage::menu_barre_etat(essai.appli()));
        auto icone = essai.moteur().icone("brenza");
        ASSERT_TRUE(icone);
        EXPECT_EQ(icone->infobulle, "Zizuze");
        EXPECT_FALSE(icone->menu_clic_gauche);
        const auto& e = icone->menu.elements;
        ASSERT_EQ(e.size(), 15u) << c.lang;
        EXPECT_EQ(e[0].texte, c.ouvrir);
        EXPECT_EQ(e[14].texte, c.quitter);
        EXPECT_EQ(e[3].texte, c.musique);
    }
}

TEST(BarreEtat, IdentifiantsSortesEtEtats)
{
    auto m = demarrage::modele_menu_barre_etat("en");
    using S = cadre::ElementMenu::Sorte;
    const auto& e = m.elements;
    ASSERT_EQ(e.size(), 15u);
    const std::pair<const char*, S> attendu[] = {
        {"ouvrir", S::element}, {"recharger", S::element}, {"", S::separateur}, {"", S::sous_menu},
        {"", S::sous_menu},     {"", S::separateur},       {"mini-titre", S::element},
        {"mini-soin", S::coche}, {"mini-agenda", S::coche}, {"mini-liste", S::coche}, {"mini-notes", S::coche},
        {"", S::separateur},    {"mini-premier-plan", S::coche}, {"", S::separateur}, {"quitter", S::element}};
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(e[i].sorte, attendu[i].second) << i;
        if (*attendu[i].first) {
            EXPECT_EQ(e[i].id, attendu[i].first);
        }
        EXPECT_TRUE(e[i].raccourci.empty());
        EXPECT_FALSE(e[i].coche);
    }
    EXPECT_FALSE(e[6].actif);
    EXPECT_EQ(e[6].texte, "Mini windows");
    ASSERT_EQ(e[3].enfants.size(), 6u);
    EXPECT_EQ(e[3].enfants[0].id, "musique-lecture");
    EXPECT_EQ(e[3].enfants[5].texte, "Open the music player");
    EXPECT_EQ(e[4].texte, "Notes");
    EXPECT_TRUE(e[4].enfants.empty());
}

TEST(BarreEtat, ClicGaucheRelacheMontreLaFenetreEtRechargerAppelleLaPage)
{
    test::AppliEssai essai;
    auto& m = essai.moteur();
    ASSERT_TRUE(demarrage::menu_barre_etat(essai.appli()));
    auto f = essai.fenetre("main");
    ASSERT_TRUE(f.cacher());
    using E = cadre::EvenementIcone;
    m.cliquer_icone("brenza", E{E::Sorte::clic, E::Bouton::gauche, E::Etat::appuye});
    m.cliquer_icone("brenza", E{E::Sorte::clic, E::Bouton::droit, E::Etat::relache});
    m.sur_boucle([] {});
    EXPECT_FALSE(m.fenetre("main")->etat.visible);
    m.cliquer_icone("brenza", E{E::Sorte::clic, E::Bouton::gauche, E::Etat::relache});
    m.sur_boucle([] {});
    EXPECT_TRUE(m.fenetre("main")->etat.visible);

    m.cliquer_menu("recharger");
    m.sur_boucle([] {});
    auto scripts = m.fenetre("main")->scripts;
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(scripts.back().find("window.__zizuzeRecharger()"), std::string::npos);
}
