// The music window and its mini player as real GTK windows under Xvfb, opened by the tray's
// "musique-mini" item: sizes and places, and the mini player closing with the music window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "../cadre_gtk/site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "documents/editeur.hpp"
#include "musique/etat.hpp"
#include "musique/fenetres/fenetres.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
using namespace std::chrono_literals;

namespace {

struct Constat {
    std::optional<cadre::EtatFenetre> musique, mini;
    std::optional<cadre::Ecran> ecran;
    bool mini_fermee = false;
    bool musique_unique = false;
};

} // namespace

TEST(MusiqueFenetresGtk, MiniLecteurDepuisLaBarreEtFermetureLiee)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    test::SiteLocal site({{"/", "<!doctype html><title>p</title>"}}, [](const std::string&, const std::string&) {});
    env.definir("BRENZA_URL", site.origine());

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<Musique>();
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();

    Constat constat;
    std::thread scenario([&, a = *appli] {
        auto fin = [&](int code) { a.quitter(code); };
        ASSERT_TRUE(traiter_menu_musique(a, "musique-mini"));
        if (!test::attendre([&] { return a.fenetre(LABEL_MUSIQUE) && a.fenetre(LABEL_MINI); }, 30s))
            return fin(2);
        if (auto e = a.ecrans(); e && !e->empty())
            constat.ecran = e->front();
        // Sizing and placing are queued on the main thread, late on a loaded machine.
        test::attendre([&] {
            auto musique = a.fenetre(LABEL_MUSIQUE)->etat();
            auto mini = a.fenetre(LABEL_MINI)->etat();
            if (!constat.ecran || !musique || !mini)
                return false;
            const auto& z = *constat.ecran;
            return mini->position == position_mini_lecteur(z) && musique->taille.largeur <= MUSIQUE_LARGEUR_MAX &&
                   musique->taille.hauteur <= MUSIQUE_HAUTEUR_MAX &&
                   std::abs(musique->position.x - (z.zone_position.x + (z.zone_travail.largeur - musique->taille.largeur) / 2)) <= 2;
        }, 30s);
        if (auto e = a.fenetre(LABEL_MUSIQUE)->etat())
            constat.musique = *e;
        if (auto e = a.fenetre(LABEL_MINI)->etat())
            constat.mini = *e;
        // Opening again brings the window forward; no second one.
        ASSERT_TRUE(traiter_menu_musique(a, "musique-ouvrir"));
        std::this_thread::sleep_for(500ms);
        constat.musique_unique = std::ranges::count(a.fenetres(), std::string(LABEL_MUSIQUE)) == 1;
        (void)a.fenetre(LABEL_MUSIQUE)->detruire();
        constat.mini_fermee = test::attendre([&] { return !a.fenetre(LABEL_MINI); }, 10000ms);
        fin(0);
    });
    std::thread garde([a = *appli] {
        std::this_thread::sleep_for(60s);
        a.quitter(3);
    });
    garde.detach();
    int code = appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    scenario.join();
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(constat.musique && constat.mini && constat.ecran);
    const auto& ecran = *constat.ecran;
    // The opener's size from the work area, capped to 1180 × 760, then centred.
    EXPECT_LE(constat.musique->taille.largeur, MUSIQUE_LARGEUR_MAX);
    EXPECT_LE(constat.musique->taille.hauteur, MUSIQUE_HAUTEUR_MAX);
    auto editeur = documents::taille_editeur(ecran.zone_travail);
    double l = std::min(MUSIQUE_LARGEUR_MAX, editeur.largeur);
    double h = std::min(MUSIQUE_HAUTEUR_MAX, editeur.hauteur);
    EXPECT_NEAR(constat.musique->taille.largeur, l, 1);
    EXPECT_NEAR(constat.musique->taille.hauteur, h, 1);
    EXPECT_NEAR(constat.musique->position.x, ecran.zone_position.x + (ecran.zone_travail.largeur - l) / 2, 2);
    EXPECT_NEAR(constat.musique->position.y, ecran.zone_position.y + (ecran.zone_travail.hauteur - h) / 2, 2);
    // The mini player: 360 × 92, bottom right of the primary screen, 16 px in.
    EXPECT_EQ(constat.mini->taille, (cadre::Taille{360, 92}));
    EXPECT_EQ(constat.mini->position, position_mini_lecteur(ecran));
    EXPECT_EQ(constat.mini->position.x, ecran.position.x + ecran.taille.largeur - 376);
    EXPECT_FALSE(constat.mini->decoree);
    EXPECT_TRUE(constat.musique_unique);
    EXPECT_TRUE(constat.mini_fermee);
}

TEST(MusiqueFenetres, PlaceDuMiniLecteur)
{
    cadre::Ecran e;
    e.taille = {1920, 1080};
    EXPECT_EQ(position_mini_lecteur(e), (cadre::Position{1544, 972}));
}
