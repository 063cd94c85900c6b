// Mini windows without a display: the file and its loading rules, kinds by label, slots,
// the check of site paths, and the windows, tray marks and commands on the headless backend.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "demarrage/barre_etat.hpp"
#include "mini/commandes.hpp"
#include "mini/etat.hpp"
#include "mini/fenetres.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mini;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

bool attendre(const std::function<bool()>& c, std::chrono::milliseconds delai = 5s)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (!c()) {
        if (std::chrono::steady_clock::now() > fin)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

TEST(Mini, FichierSortesEtEmplacements)
{
    EXPECT_EQ(texte_mini_fenetres({}), R"({"liste":null,"ouvertes":[],"premierPlan":true})");
    EXPECT_EQ(texte_mini_fenetres({{"soin", "liste"}, "ab-12", false}),
              R"({"liste":"ab-12","ouvertes":["soin","liste"],"premierPlan":false})");
    struct Cas {
        std::string texte;
        MiniFenetres attendu;
    } cas[] = {
        {R"({"ouvertes":["agenda","x",3,"agenda"],"liste":"xyz","premierPlan":"non"})", {{"agenda", "agenda"}, {}, true}},
        {R"({"liste":")" + std::string(65, 'a') + R"("})", {}},
        {R"({"liste":"a b"})", {}},
        {R"({"liste":")" + std::string(64, 'F') + R"(","premierPlan":false,"ouvertes":"soin"})",
         {{}, std::string(64, 'F'), false}},
        {"[]", {}},
        {"pas du json", {}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_mini_fenetres(c.texte), c.attendu) << c.texte;

    EXPECT_EQ(mini_sorte_du_libelle("mini-notes"), "notes");
    for (const char* l : {"mini-", "mini-Notes", "note-0f8fad5b-d9cb-469f-a165-70867728950e", "mini-x"})
        EXPECT_FALSE(mini_sorte_du_libelle(l)) << l;
    EXPECT_EQ(mini_sorte_appelante("main").error(), "réservé aux mini-fenêtres");
    EXPECT_EQ(mini_hauteur("autre"), 270);

    cadre::Ecran e;
    e.zone_position = {0, 25};
    e.zone_travail = {1440, 875};
    e.echelle = 2;
    EXPECT_EQ(emplacement_mini(e, "soin"), (cadre::Position{1096, 49}));
    EXPECT_EQ(emplacement_mini(e, "agenda"), (cadre::Position{1096, 293}));
    EXPECT_EQ(emplacement_mini(e, "notes"), (cadre::Position{1096, 901}));
    EXPECT_EQ(chemin_mini("liste", "ab"), "/mini/liste/ab");
    EXPECT_EQ(chemin_mini("liste", std::nullopt), "/mini/liste");
    EXPECT_EQ(mini_texte_du_genre("de", "agenda"), "Heute im Kalender");
    EXPECT_EQ(mini_texte_du_genre("pt", "notes"), "Notes list");
}

TEST(Mini, CheminsDuSite)
{
    for (const std::string& bon : {std::string("/"), std::string("/notes?id=3&x=%20"), std::string("/a/b#c")})
        EXPECT_TRUE(mini_chemin_en_url(bon)) << bon;
    for (const std::string& mauvais :
         {std::string(), "/" + std::string(300, 'a'), std::string("notes"), std::string("//hote/x"),
          std::string("/a b"), std::string("/a\tb"), std::string("/a\\b"), std::string("/a\u00a0b"),
          std::string("/a%2Fb"), std::string("/a%0d"), std::string("/a\u2028")})
        EXPECT_FALSE(mini_chemin_en_url(mauvais)) << mauvais;
    EXPECT_TRUE(mini_chemin_en_url("/" + std::string(299, 'a')));
}

TEST(Mini, FenetresMenuEtCommandes)
{
    test::AppliEssai essai;
    essai.env().definir("BRENZA_URL", test::SITE_ESSAI);
    essai.env().definir("LANGUAGE", std::nullopt);
    essai.env().definir("LC_ALL", std::nullopt);
    essai.env().definir("LANG", "de_DE.UTF-8");
    auto& a = essai.appli();
    auto chemin = *chemin_mini_fenetres();
    test::ecrire_fichier(chemin, R"({"ouvertes":["liste","soin"],"liste":"c0ffee","premierPlan":false})");
    ASSERT_TRUE(demarrage::menu_barre_etat(a));
    auto coche = [&](const char* id) { return essai.moteur().icone("brenza")->menu.trouver(id)->coche; };
    EXPECT_TRUE(coche("mini-liste"));
    EXPECT_TRUE(coche("mini-soin"));
    EXPECT_FALSE(coche("mini-agenda"));
    EXPECT_FALSE(coche("mini-premier-plan"));

    // Reopened in the file's order, the list window on its list.
    mini_rouvrir_fenetres(a);
    auto liste = essai.moteur().fenetre("mini-liste");
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->description.options.url, std::string(test::SITE_ESSAI) + "/mini/liste/c0ffee");
    EXPECT_EQ(liste->description.options.titre, "ZIZUZE — Einkaufsliste");
    EXPECT_EQ(liste->description.options.taille, (cadre::Taille{320, 330}));
    EXPECT_FALSE(liste->description.options.toujours_devant);
    EXPECT_FALSE(liste->description.options.focus);

    // Commands are reserved to mini windows.
    EXPECT_EQ(essai.appeler("main", "mini_etat", json::object()).sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(essai.appeler("mini-notes", "mini_etat", json::object()).valeur, (json{{"premierPlan", false}}));
    EXPECT_EQ(essai.appeler("mini-soin", "mini_retenir_liste", json{{"id", std::string(65, 'a')}}).erreur,
              "identifiant refusé");
    EXPECT_EQ(essai.appeler("mini-agenda", "mini_retenir_liste", json{{"id", std::string(64, 'a')}}).erreur, "");
    EXPECT_EQ(lire_mini_fenetres(test::lire_fichier(chemin)).liste, std::string(64, 'a'));
    EXPECT_EQ(essai.appeler("mini-soin", "mini_ouvrir_principale", json{{"chemin", "//ailleurs"}}).erreur,
              "chemin refusé");

    // Always on top, twice, comes back to the first value everywhere.
    EXPECT_EQ(essai.appeler("mini-agenda", "mini_premier_plan", json{{"actif", true}}).valeur, json(true));
    EXPECT_TRUE(essai.moteur().fenetre("mini-liste")->toujours_devant);
    EXPECT_TRUE(coche("mini-premier-plan"));
    essai.moteur().cliquer_menu("mini-premier-plan");
    ASSERT_TRUE(attendre([&] { return !coche("mini-premier-plan"); }));
    EXPECT_FALSE(essai.moteur().fenetre("mini-soin")->toujours_devant);
    EXPECT_FALSE(lire_mini_fenetres(test::lire_fichier(chemin)).premier_plan);

    // The tray opens on a thread, closes through a close request; the page closes its own.
    essai.moteur().cliquer_menu("mini-agenda");
    ASSERT_TRUE(attendre([&] { return essai.moteur().fenetre("mini-agenda").has_value(); }));
    ASSERT_TRUE(attendre([&] { return coche("mini-agenda"); }));
    EXPECT_EQ(lire_mini_fenetres(test::lire_fichier(chemin)).ouvertes,
              (std::vector<std::string>{"liste", "soin", "agenda"}));
    essai.moteur().cliquer_menu("mini-liste");
    ASSERT_TRUE(attendre([&] { return !essai.moteur().fenetre("mini-liste"); }));
    EXPECT_EQ(essai.appeler("mini-soin", "mini_fermer", json::object()).erreur, "");
    ASSERT_TRUE(attendre([&] { return !essai.moteur().fenetre("mini-soin"); }));
    EXPECT_EQ(lire_mini_fenetres(test::lire_fichier(chemin)).ouvertes, (std::vector<std::string>{"agenda"}));
    EXPECT_FALSE(coche("mini-liste"));
    EXPECT_FALSE(coche("mini-soin"));
}
