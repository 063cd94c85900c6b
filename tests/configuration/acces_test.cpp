// The access matrix: which windows, and which of their pages, may call which command.
// The capabilities are built for a local site origin, as the tests serve the site.
#include <gtest/gtest.h>

#include <set>

#include "cadre/ipc.hpp"
#include "configuration/capacites.hpp"
#include "configuration/commandes.hpp"
#include "configuration/configuration.hpp"
#include "configuration/manifeste.hpp"

using namespace zizuze;

namespace {

constexpr const char* SITE = "https://127.0.0.1:8443";

const cadre::TableAcces& table()
{
    static const cadre::TableAcces t = [] {
        auto r = cadre::TableAcces::resoudre(configuration::manifeste(), configuration::capacites(SITE));
        EXPECT_TRUE(r) << r.error();
        return *r;
    }();
    return t;
}

cadre::OriginePage propre()
{
    return {true, std::string(cadre::SCHEMA_LOCAL) + "://localhost/index.html"};
}
cadre::OriginePage page(std::string url)
{
    return {false, std::move(url)};
}
cadre::OriginePage site()
{
    return page(std::string(SITE) + "/messagerie?x=1");
}

struct Cas {
    const char* commande;
    const char* fenetre;
    cadre::OriginePage origine;
    bool admis;
};

} // namespace

TEST(Acces, MatriceDesFenetresEtDesPages)
{
    const Cas cas[] = {
        // the main window and the site
        {"pdf_ouvrir_fenetre", "main", site(), true},
        {"pdf_fermer", "main", site(), false},
        {"pdf_fermer", "pdf-3", site(), true},
        {"agenda_lire", "pdf-3", site(), false},
        {"agenda_lire", "main", page(SITE), true},
        {"agenda_lire", "main", page(std::string(SITE) + "/"), true},
        // own pages in the main window: the offline home
        {"ohl_recents", "main", propre(), true},
        {"version_pelto", "main", propre(), true},
        {"agenda_lire", "main", propre(), false},
        {"ohl_site_joignable", "main", propre(), false},
        {"ohl_recents", "main", site(), false},
        // own pages in office windows: the offline editor
        {"ohl_site_joignable", "office-2", propre(), true},
        {"ohl_ouvrir_zizuze", "office-2", propre(), true},
        {"document_note", "office-2", propre(), true}, // its note for an update restart
        {"messagerie_etat", "office-2", propre(), false},
        {"document_note", "office-2", site(), true},
        // the acknowledgement of a close request, from the office, text, picture and video pages
        {"office_fermeture_recue", "image-1", site(), true},
        {"office_fermeture_recue", "texte-1", site(), true},
        {"office_fermeture_recue", "video-1", site(), true},
        {"office_fermeture_recue", "main", site(), false},
        {"office_fermeture_recue", "pdf-1", site(), false},
        // label patterns
        {"controle_cadre_arret", "controle-cadre", propre(), true},
        {"controle_fermer_fenetre", "controle-cadre", propre(), true},
        {"controle_cadre_arret", "cadre-bandeau", propre(), true},
        {"controle_fermer_fenetre", "cadre-bandeau", propre(), false},
        {"version_pelto", "vitre", propre(), false},
        {"vitre_bandeau_action", "vitre-bandeau", propre(), true},
        {"version_pelto", "lecteur-outils", site(), false},
        {"mini_etat", "mini-agenda", site(), true},
        {"mini_etat", "mini-meteo", site(), false},
        {"mini_etat", "mini-", site(), false},
        {"musique_a_jouer", "musique-mini", site(), true},
        {"mini_etat", "musique-mini", site(), false},
        {"version_pelto", "mini-agenda", site(), false},
        {"version_pelto", "note-1", site(), false},
        {"archives_tester", "archives-", propre(), true},
        {"archives_tester", "Archives-1", propre(), false},
        {"question_contenu", "question", propre(), true},
        {"question_contenu", "question", site(), false},
        {"question_contenu", "questionnaire", propre(), false},
        // origins: http, another host, another port, a subdomain, credentials do not change the host
        {"agenda_lire", "main", page("http://127.0.0.1:8443/"), false},
        {"agenda_lire", "main", page("https://127.0.0.2:8443/"), false},
        {"agenda_lire", "main", page("https://127.0.0.1/"), false},
        {"agenda_lire", "main", page("https://127.0.0.1:8444/"), false},
        {"agenda_lire", "main", page("https://www.127.0.0.1:8443/"), false},
        {"agenda_lire", "main", page("https://127.0.0.1:8443@evil.example/"), false},
        {"agenda_lire", "main", page("https://evil.example/https://127.0.0.1:8443/"), false},
        {"agenda_lire", "main", page("not a url"), false},
        {"agenda_lire", "main", page(""), false},
        // plug-in commands
        {"plugin:notification|notify", "main", site(), true},
        {"plugin:notification|notify", "jeu-1", site(), true},
        {"plugin:notification|notify", "main", propre(), false},
        {"plugin:notification|notify", "question", propre(), false},
        {"plugin:window|set_fullscreen", "image-1", site(), true},
        {"plugin:window|set_fullscreen", "main", site(), false},
        {"plugin:window|start_dragging", "note-4", propre(), true},
        {"plugin:window|start_dragging", "musique", site(), true},
        {"plugin:opener|reveal_item_in_dir", "main", site(), true},
        {"plugin:opener|reveal_item_in_dir", "pdf-1", propre(), true},
        {"plugin:opener|reveal_item_in_dir", "image-1", site(), false},
        {"plugin:opener|open_url", "main", site(), true},
        {"plugin:opener|open_url", "main", propre(), false},
        {"plugin:opener|open_url", "office-1", propre(), false},
        {"plugin:opener|open_url", "question", propre(), false},
        {"plugin:opener|open_url", "partage-choix", propre(), false},
        {"plugin:dialog|message", "main", site(), false},
        {"plugin:updater|check", "main", site(), false},
        {"plugin:autostart|enable", "main", site(), false},
        {"plugin:window-state|save_window_state", "main", site(), false},
        {"plugin:window|close", "main", site(), false},
        {"plugin:event|listen", "main", site(), false},
        {"commande_inconnue", "main", site(), false},
    };
    for (const auto& c : cas) {
        auto r = table().verifier(c.commande, c.fenetre, c.origine);
        EXPECT_EQ(r.has_value(), c.admis) << c.commande << " depuis " << c.fenetre << " (" << c.origine.url << ")";
    }
}

TEST(Acces, PorteesDOuvertureParCapacite)
{
    auto motifs = [](const char* fenetre, cadre::OriginePage o) {
        std::set<std::string> r;
        auto v = table().verifier("plugin:opener|open_url", fenetre, o);
        if (v)
            for (const auto* p : *v)
                for (const auto& a : p->autorise)
                    r.insert(a["url"].get<std::string>());
        return r;
    };
    using S = std::set<std::string>;
    EXPECT_EQ(motifs("main", site()), (S{"https://*", "mailto:*"}));
    EXPECT_EQ(motifs("archives-1", propre()), (S{"https://*", "mailto:*"}));
    EXPECT_EQ(motifs("pdf-1", site()), (S{"https://*", "mailto:*"}));
    EXPECT_EQ(motifs("controle-1", site()), (S{"https://*"}));
    EXPECT_EQ(motifs("jeu-1", site()), (S{"https://*"}));
    EXPECT_EQ(motifs("mini-soin", site()), (S{"https://*"}));
    EXPECT_EQ(motifs("note-1", propre()), (S{"https://*"}));
    EXPECT_EQ(motifs("vconv-1", site()), (S{"https://*"}));
    EXPECT_EQ(motifs("question", propre()), S{});
    EXPECT_EQ(table().portees.size(), 13u);
    EXPECT_TRUE(cadre::motif_joker("mailto:*", "mailto:a@b.c"));
    EXPECT_FALSE(cadre::motif_joker("https://*", "http://x.example/"));
    EXPECT_FALSE(cadre::motif_joker("https://*", "tel:+331234"));
}

TEST(Acces, ChaqueCapaciteAccordeSonNombreDeCommandes)
{
    auto manifeste = configuration::manifeste();
    auto caps = configuration::capacites(SITE);
    ASSERT_EQ(caps.size(), 19u);
    const std::map<std::string, std::size_t> attendu = {
        {"acces-principale-site", 176}, {"acces-principale-locale", 6}, {"acces-archives", 43},
        {"acces-controle", 22},         {"acces-office", 38},           {"acces-office-locale", 21},
        {"acces-image", 36},            {"acces-jeu", 23},              {"acces-mini", 26},
        {"acces-musique", 57},          {"acces-note", 25},             {"acces-pdf", 34},
        {"acces-texte", 39},            {"acces-vconv", 22},            {"acces-video", 37},
        {"acces-cadre", 1},             {"acces-partage", 2},           {"acces-question", 2},
        {"acces-vitre-bandeau", 1}};
    for (const auto& cap : caps) {
        auto t = cadre::TableAcces::resoudre(manifeste, {cap});
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(t->entrees.size(), attendu.at(cap.identifiant)) << cap.identifiant;
        EXPECT_TRUE(t->refusees.empty());
        for (const auto& o : cap.permissions)
            EXPECT_FALSE(o.identifiant.starts_with("deny-"));
    }
    // 286 application commands, each granted somewhere, and 20 plug-in commands.
    EXPECT_EQ(table().entrees.size(), 306u);
    for (const auto& c : configuration::commandes_ipc())
        EXPECT_TRUE(table().entrees.contains(c.nom)) << c.nom;
}

TEST(Acces, UnePermissionInconnueOuUnMotifIllisibleEmpechentLeDemarrage)
{
    auto manifeste = configuration::manifeste();
    cadre::Capacite c{"essai", {"main"}, true, {}, {{{}, "allow-inexistante", std::nullopt}}};
    EXPECT_FALSE(cadre::TableAcces::resoudre(manifeste, {c}));
    c.permissions = {{{}, "allow-version-pelto", std::nullopt}};
    c.fenetres = {"ma*in"};
    EXPECT_FALSE(cadre::TableAcces::resoudre(manifeste, {c}));
    c.fenetres = {"main"};
    c.pages_site = {"https://*.example"};
    EXPECT_FALSE(cadre::TableAcces::resoudre(manifeste, {c}));
    // A "deny-" granted to a window refuses the command there even where another allows it.
    cadre::Capacite refus{"refus", {"main"}, false, {SITE}, {{{}, "deny-version-pelto", std::nullopt}}};
    cadre::Capacite accord{"accord", {"main"}, false, {SITE}, {{{}, "allow-version-pelto", std::nullopt}}};
    auto t = cadre::TableAcces::resoudre(manifeste, {accord, refus});
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->verifier("version_pelto", "main", page(std::string(SITE))));
}

TEST(Acces, LOrigineIntegreeEstCelleDeLaConstruction)
{
    auto c = configuration::contexte_genere({});
    ASSERT_TRUE(c);
    std::string origine(configuration::origine_site_integree());
    EXPECT_TRUE(c->acces.verifier("version_pelto", "main", page(origine + "/accueil")));
    EXPECT_FALSE(c->acces.verifier("version_pelto", "main", page(SITE)) && origine != SITE);
}
