// Track tasks: their page form and their life cycle.
#include "mediatheque/enregistrements/tache_piste_json.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace zizuze::mediatheque {
namespace {

TachePiste tache(std::string id, double duree, std::string etat = "attente", std::uint64_t cree = 0)
{
    TachePiste t;
    t.id = std::move(id);
    t.media = "0123456789abcdef0123456789abcdef";
    t.mode = "generer";
    t.etat = std::move(etat);
    t.chemin = "Films/x.mkv";
    t.dureeS = duree;
    t.total = morceaux_pour_duree(duree);
    t.creeLe = cree;
    return t;
}

TEST(EnregistrementsTaches, FormeJson)
{
    EXPECT_EQ(tache_piste_json({}).dump(), "[]");
    std::vector<TachePiste> taches{tache("a", 250.5), tache("b", std::nan(""))};
    taches[0].langue = "fr";
    taches[0].segments.push_back({"texte", 0, 1});
    taches[1].dureeS = INFINITY;
    taches[1].mode = "recaler";
    taches[1].piste = "id.s1";
    taches[1].etat = "erreur";
    taches[1].erreur = "échec";
    EXPECT_EQ(tache_piste_json(taches).dump(),
              R"([{"audio":0,"creeLe":0,"dureeS":250.5,"erreur":null,"etat":"attente","fait":0,"id":"a","langue":"fr","media":"0123456789abcdef0123456789abcdef","mode":"generer","piste":null,"total":3},)"
              R"({"audio":0,"creeLe":0,"dureeS":null,"erreur":"échec","etat":"erreur","fait":0,"id":"b","langue":null,"media":"0123456789abcdef0123456789abcdef","mode":"recaler","piste":"id.s1","total":1}])");
}

TEST(EnregistrementsTaches, CycleDeVie)
{
    EXPECT_EQ(morceaux_pour_duree(0), 1u);
    EXPECT_EQ(morceaux_pour_duree(120), 1u);
    EXPECT_EQ(morceaux_pour_duree(120.5), 2u);
    EXPECT_EQ(morceaux_pour_duree(3600), 30u);

    std::vector<TachePiste> taches{tache("longue", 3600), tache("courte", 600), tache("egale", 600)};
    TachePiste* t = tache_suivante(taches);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, "courte");
    EXPECT_EQ(t->etat, "encours");
    EXPECT_EQ(tache_suivante(taches), t); // one task at a time

    tache_morceau_recu(*t, 1, {{"Bon\x01jour", 2.0, 200.0}});
    EXPECT_EQ(t->fait, 2u);
    ASSERT_EQ(t->segments.size(), 1u);
    EXPECT_EQ(t->segments[0], (SegmentTexte{"Bonjour", 122.0, 270.0}));
    tache_morceau_recu(*t, 0, {{std::string(600, 'a'), 0, 1}});
    EXPECT_EQ(t->fait, 2u);
    EXPECT_EQ(t->segments[1].texte.size(), 500u);
    tache_finir(*t);
    EXPECT_EQ(t->etat, "fini");
    EXPECT_TRUE(t->segments.empty());
    EXPECT_EQ(tache_suivante(taches)->id, "egale");

    tache_echouer(taches[0], std::string("mauvais\n\x7f") + std::string(300, 'x'));
    EXPECT_EQ(taches[0].etat, "erreur");
    EXPECT_EQ(taches[0].erreur->size(), 200u);
    EXPECT_TRUE(taches[0].erreur->starts_with("mauvais\nxx"));
}

TEST(EnregistrementsTaches, Purge)
{
    constexpr std::uint64_t H = 3'600'000;
    const std::uint64_t dix_heures = 10 * H;
    std::vector<TachePiste> taches{
        tache("echouee", 1, "erreur", dix_heures), tache("attente", 1, "attente", 0), tache("finie-future", 1, "fini", 100 * H),
        tache("finie", 1, "fini", dix_heures + 1)};
    taches_purger(taches, dix_heures + 24 * H - 1); // 09:59 the next day
    EXPECT_EQ(taches.size(), 4u);
    taches_purger(taches, dix_heures + 24 * H);
    ASSERT_EQ(taches.size(), 3u);
    EXPECT_EQ(taches[0].id, "attente");
    EXPECT_EQ(taches[1].id, "finie-future");
    EXPECT_EQ(taches[2].id, "finie");
}

} // namespace
} // namespace zizuze::mediatheque
