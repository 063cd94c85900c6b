// The command list and the permission manifest built into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "configuration/commandes.hpp"
#include "configuration/manifeste.hpp"

using namespace zizuze;

TEST(Commandes, LaListeCompteSesCommandesParModeEtParProprietaire)
{
    auto liste = configuration::commandes_ipc();
    ASSERT_EQ(liste.size(), 286u);
    std::set<std::string_view> noms;
    std::set<std::size_t> longueurs;
    std::map<int, int> par_proprietaire;
    int synchrones = 0;
    for (const auto& c : liste) {
        noms.insert(c.nom);
        longueurs.insert(c.nom.size());
        ++par_proprietaire[c.proprietaire];
        synchrones += c.mode == cadre::Mode::synchrone;
        EXPECT_GE(c.nom.size(), 8u) << c.nom;
        EXPECT_LE(c.nom.size(), 32u) << c.nom;
    }
    EXPECT_EQ(noms.size(), 286u);
    EXPECT_EQ(longueurs.size(), 24u);
    EXPECT_EQ(synchrones, 131);
    EXPECT_EQ(par_proprietaire, (std::map<int, int>{{1, 13}, {6, 4}, {7, 37}, {8, 38}, {9, 60}, {11, 21}, {12, 24},
                                                     {13, 44}, {14, 21}, {15, 24}}));
    EXPECT_TRUE(std::ranges::is_sorted(liste, {}, &configuration::CommandeIpc::nom));
}

TEST(Manifeste, CinqCentSoixanteDouzePermissionsEnOrdreDOctets)
{
    auto entree = configuration::entree_application();
    ASSERT_EQ(entree.permissions.size(), 572u);
    EXPECT_FALSE(entree.defaut.has_value());
    std::vector<std::string> ids;
    for (const auto& p : entree.permissions) {
        ids.push_back(p.identifiant);
        EXPECT_FALSE(p.portee.has_value());
    }
    EXPECT_TRUE(std::ranges::is_sorted(ids)); // std::string compares bytes
    EXPECT_EQ(ids.front(), "allow-agenda-annuler");
    EXPECT_EQ(ids[285], "allow-vitre-vivant");
    EXPECT_EQ(ids[286], "deny-agenda-annuler");
    EXPECT_EQ(ids.back(), "deny-vitre-vivant");

    // Each command has exactly its pair, with every "_" replaced.
    std::set<std::string> vus;
    for (const auto& c : configuration::commandes_ipc()) {
        std::string s = configuration::suffixe_permission(c.nom);
        EXPECT_EQ(s.find('_'), std::string::npos);
        const auto* a = entree.trouver("allow-" + s);
        const auto* d = entree.trouver("deny-" + s);
        ASSERT_TRUE(a && d) << c.nom;
        EXPECT_EQ(a->commandes_autorisees, std::vector<std::string>{std::string(c.nom)});
        EXPECT_TRUE(a->commandes_refusees.empty());
        EXPECT_EQ(d->commandes_refusees, std::vector<std::string>{std::string(c.nom)});
        EXPECT_TRUE(d->commandes_autorisees.empty());
        vus.insert(std::string(c.nom));
    }
    // No permission names a command outside the list.
    for (const auto& p : entree.permissions) {
        for (const auto& c : p.commandes_autorisees)
            EXPECT_TRUE(vus.contains(c)) << c;
        for (const auto& c : p.commandes_refusees)
            EXPECT_TRUE(vus.contains(c)) << c;
    }
    EXPECT_NE(entree.trouver("allow-archives-tache-annuler"), nullptr);
    EXPECT_NE(entree.trouver("deny-mediatheque-tmdb-verifier"), nullptr);
}

TEST(Manifeste, SeulesLesAdressesParDefautDeLOuvreurPortentUnePortee)
{
    auto m = configuration::manifeste();
    for (const auto& [proprietaire, entree] : m)
        for (const auto& p : entree.permissions)
            EXPECT_EQ(p.portee.has_value(), proprietaire == "opener" && p.identifiant == "allow-default-urls")
                << proprietaire << " " << p.identifiant;
    const auto* urls = m.at("opener").trouver("allow-default-urls");
    ASSERT_NE(urls, nullptr);
    ASSERT_EQ(urls->portee->autorise.size(), 4u);
    EXPECT_EQ(urls->portee->autorise[0]["url"], "mailto:*");
    EXPECT_EQ(urls->portee->autorise[3]["url"], "https://*");
    EXPECT_EQ(m.at("notification").permissions.size(), 32u);
    EXPECT_EQ(m.at("notification").defaut->size(), 16u);
}
