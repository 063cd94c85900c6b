// The bounds of the walk and of the heavy requests of one session.
#include <gtest/gtest.h>

#include <fstream>

#include "mon_pc/telephone/parcours.hpp"
#include "mon_pc/telephone/sessions.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mon_pc;

TEST(MonPcParcours, ProfondeurEntreesEtAbandon)
{
    test::EnvironnementIsole env;
    auto m = creer_mon_pc(env.donnees() / "com.brenza.desktop");
    const fs::path racine = env.home() / "Documents/arbre";
    fs::path p = racine;
    for (int i = 0; i < 30; ++i) {
        p /= "n" + std::to_string(i);
        fs::create_directories(p);
        std::ofstream(p / "f") << i;
    }
    Dossier d{"a", "Arbre", racine, DroitDossier::voir, false};
    const auto loin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t profondeur_max = 0;
    std::uint64_t compteur = 0;
    parcourir_partage(*m, d, {}, 0, compteur, 100000, loin, [&](const fs::path& rel, const fs::path&, const struct stat&) {
        profondeur_max = std::max<std::size_t>(profondeur_max, std::distance(rel.begin(), rel.end()));
        return true;
    });
    EXPECT_EQ(profondeur_max, 25u); // directories of depth 0 to 24 are read

    // Ten entries and a limit of 5: the visitor sees at most the first four.
    const fs::path plat = env.home() / "Documents/plat";
    for (int i = 0; i < 10; ++i) {
        fs::create_directories(plat / ("d" + std::to_string(i)));
        std::ofstream(plat / ("d" + std::to_string(i)) / "x") << i;
    }
    Dossier d2{"b", "Plat", plat, DroitDossier::voir, false};
    int vus = 0;
    compteur = 0;
    parcourir_partage(*m, d2, {}, 0, compteur, 5, loin, [&](const fs::path&, const fs::path&, const struct stat&) {
        ++vus;
        return true;
    });
    EXPECT_EQ(vus, 4);
    // A deadline already past reads nothing; a visitor that says no ends only its directory.
    vus = 0;
    compteur = 0;
    parcourir_partage(*m, d2, {}, 0, compteur, 1000, std::chrono::steady_clock::now() - std::chrono::seconds(1),
                      [&](const fs::path&, const fs::path&, const struct stat&) { return ++vus, true; });
    EXPECT_EQ(vus, 0);
    compteur = 0;
    int fichiers = 0;
    parcourir_partage(*m, d2, {}, 0, compteur, 1000, loin, [&](const fs::path& rel, const fs::path&, const struct stat& st) {
        if (S_ISREG(st.st_mode))
            ++fichiers;
        return rel.begin()->string() != "d3" || S_ISDIR(st.st_mode);
    });
    EXPECT_EQ(fichiers, 10);
}

TEST(MonPcParcours, DeuxRequetesLourdesParSession)
{
    test::EnvironnementIsole env;
    auto m = creer_mon_pc(env.donnees() / "com.brenza.desktop");
    inscrire_session(*m, "s", SessionTelephone{"telephone-1", "P", {}, 0, AccesSession::complet});
    auto a = ReservationLourde::prendre(*m, "s");
    auto b = ReservationLourde::prendre(*m, "s");
    ASSERT_TRUE(a && b);
    auto c = ReservationLourde::prendre(*m, "s");
    ASSERT_FALSE(c);
    EXPECT_EQ(code_erreur_mon_pc(c.error()), "occupe"); // busy: to be sent again, not too big
    a->reset();
    EXPECT_TRUE(ReservationLourde::prendre(*m, "s"));
    EXPECT_FALSE(ReservationLourde::prendre(*m, "inconnue"));
}
