// The status-bar icon on a private session bus under Xvfb: posed while no tray host is
// there (as at a login start, when the panel comes after autostart programs), it registers
// once a stand-in host takes the watcher's name, with the tooltip and menu changes made
// while it waited; and when the host does not take it in, it is posed again.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gio/gio.h>

#include "../demarrage/observateur_faux.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "support/environnement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;

bool nom_present(const char* nom)
{
    GVariant* r = test::appeler("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", g_variant_new("(s)", nom), G_VARIANT_TYPE("(b)"));
    gboolean present = FALSE;
    if (r) {
        g_variant_get(r, "(b)", &present);
        g_variant_unref(r);
    }
    return present;
}

template <class F>
bool attendre(F&& condition, std::chrono::milliseconds delai)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > fin)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// What the tray host sees of the indicator.
struct Vu {
    std::size_t elements = 0;
    std::string titre;
    std::string statut;
    test::EntreeMenu menu;
    std::string erreur;
};

// Once an item registers within `delai`: how many did, and the first one's state and menu
// once it shows as active.
void vu_par_l_hote(const test::ObservateurFaux& observateur, std::chrono::seconds delai, Vu& v)
{
    if (!attendre([&] { return !observateur.elements().empty(); }, delai))
        return;
    auto el = observateur.elements().front();
    v.elements = observateur.elements().size();
    attendre([&] { return test::texte_propriete_element(el, "Status") == "Active"; }, 10s);
    v.titre = test::texte_propriete_element(el, "Title");
    v.statut = test::texte_propriete_element(el, "Status");
    // The menu's layout is published a moment after the item (a host reads it again on its
    // LayoutUpdated signal): read until it has its entries.
    attendre(
        [&] {
            if (auto menu = test::lire_menu_element(el))
                v.menu = std::move(*menu);
            return !v.menu.enfants.empty();
        },
        10s);
}

TEST(BarreSysteme, IconePoseeQuandLHoteParait)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "pas de bus de session";
    ASSERT_FALSE(nom_present("org.kde.StatusNotifierWatcher"));

    std::unique_ptr<test::ObservateurFaux> observateur;
    std::promise<Vu> promesse;
    auto vu = promesse.get_future();
    std::thread hote;
    std::expected<void, std::string> pose = std::unexpected("non appelé");

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.preparation([&](cadre::Application& a) -> std::expected<void, std::string> {
        cadre::IconeBarre icone;
        icone.id = "brenza";
        icone.image = cadre::Icone{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xc0)};
        icone.infobulle = "Zizuze";
        icone.menu.elements = {
            cadre::ElementMenu::element("ouvrir", "Ouvrir ZIZUZE"),
            cadre::ElementMenu::case_a_cocher("mini-soin", "Prendre soin", true, false),
            cadre::ElementMenu::sous_menu("Notes", {}, "notes"),
            cadre::ElementMenu::element("quitter", "Quitter"),
        };
        pose = a.creer_icone_barre(std::move(icone));
        if (!pose)
            return std::unexpected(pose.error());
        // Changes made while no host is there are kept for the icon.
        auto r = a.infobulle_icone_barre("brenza", "Zizuze — 3 messages non lus");
        if (r)
            r = a.regler_element("mini-soin", [](cadre::ElementMenu& e) { e.coche = true; });
        if (r)
            r = a.remplacer_sous_menu("brenza", "notes", {cadre::ElementMenu::element("note-1", "Courses")});
        if (r)
            r = a.regler_element("quitter", [](cadre::ElementMenu& e) { e.texte = "Quitter Zizuze"; });
        if (!r)
            return std::unexpected(r.error());
        hote = std::thread([&, a] {
            // The panel starts a moment later.
            std::this_thread::sleep_for(300ms);
            Vu v;
            observateur = std::make_unique<test::ObservateurFaux>();
            v.erreur = observateur->erreur();
            if (v.erreur.empty())
                vu_par_l_hote(*observateur, 20s, v);
            promesse.set_value(std::move(v));
            a.quitter(0);
        });
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, "http://127.0.0.1:1");
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    // A stuck loop must not hang the suite.
    std::thread garde([&] {
        if (vu.wait_for(60s) != std::future_status::ready)
            appli->quitter(3);
    });
    int code = appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    garde.join();
    if (hote.joinable())
        hote.join();
    ASSERT_TRUE(pose) << pose.error();
    ASSERT_EQ(code, 0);
    Vu v = vu.get();
    ASSERT_EQ(v.erreur, "");
    ASSERT_EQ(v.elements, 1u) << "l'icône ne s'est pas inscrite auprès de l'hôte";
    EXPECT_EQ(v.statut, "Active");
    EXPECT_EQ(v.titre, "Zizuze — 3 messages non lus");
    ASSERT_EQ(v.menu.enfants.size(), 4u);
    EXPECT_EQ(v.menu.enfants[0].libelle, "Ouvrir ZIZUZE");
    EXPECT_EQ(v.menu.enfants[1].libelle, "Prendre soin");
    EXPECT_EQ(v.menu.enfants[1].coche, 1);
    EXPECT_EQ(v.menu.enfants[2].libelle, "Notes");
    ASSERT_EQ(v.menu.enfants[2].enfants.size(), 1u);
    EXPECT_EQ(v.menu.enfants[2].enfants[0].libelle, "Courses");
    EXPECT_EQ(v.menu.enfants[3].libelle, "Quitter Zizuze");
}

// The host is there but loses the first registration (as when the indicator library saw
// the host before its own bus connection was ready): the icon is posed again, with the
// tooltip and menu it has by then.
TEST(BarreSysteme, IconeReposeeQuandLHoteNeLaPrendPas)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "pas de bus de session";
    test::ObservateurFaux observateur(1);
    ASSERT_EQ(observateur.erreur(), "");

    std::promise<Vu> promesse;
    auto vu = promesse.get_future();
    std::thread controle;
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.preparation([&](cadre::Application& a) -> std::expected<void, std::string> {
        cadre::IconeBarre icone;
        icone.id = "brenza";
        icone.image = cadre::Icone{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xc0)};
        icone.infobulle = "Zizuze";
        icone.menu.elements = {cadre::ElementMenu::element("ouvrir", "Ouvrir ZIZUZE"),
                               cadre::ElementMenu::element("quitter", "Quitter")};
        if (auto r = a.creer_icone_barre(std::move(icone)); !r)
            return r;
        if (auto r = a.infobulle_icone_barre("brenza", "Zizuze — 1 message non lu"); !r)
            return r;
        if (auto r = a.regler_element("quitter", [](cadre::ElementMenu& e) { e.texte = "Quitter Zizuze"; }); !r)
            return r;
        controle = std::thread([&, a] {
            Vu v;
            vu_par_l_hote(observateur, 30s, v);
            promesse.set_value(std::move(v));
            a.quitter(0);
        });
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, "http://127.0.0.1:1");
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    int code = appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    if (controle.joinable())
        controle.join();
    ASSERT_EQ(code, 0);
    Vu v = vu.get();
    ASSERT_EQ(v.elements, 1u) << "l'icône n'a pas été reposée";
    EXPECT_EQ(v.titre, "Zizuze — 1 message non lu");
    ASSERT_EQ(v.menu.enfants.size(), 2u);
    EXPECT_EQ(v.menu.enfants[1].libelle, "Quitter Zizuze");
}

} // namespace
