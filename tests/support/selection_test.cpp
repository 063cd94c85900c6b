// Which cases one CTest entry runs in a test program shared by a folder's tests.
#include <gtest/gtest.h>

#include "support/selection.hpp"

using zizuze::test::filtre_accepte;
using zizuze::test::selection_par_fichiers;

TEST(SelectionTests, FiltresDeGoogleTest)
{
    struct Cas {
        const char* filtre;
        const char* nom;
        bool accepte;
    };
    const Cas cas[] = {
        {"*", "Suite.Cas", true},
        {"", "Suite.Cas", true},
        {"Suite.*", "Suite.Cas", true},
        {"Suite.*", "Autre.Cas", false},
        {"Suite.?as", "Suite.Cas", true},
        {"Suite.?", "Suite.Cas", false},
        {"*Ca*", "Suite.UnCasLong", true},
        {"A.*:Suite.Cas", "Suite.Cas", true},
        {"-Suite.*", "Suite.Cas", false},
        {"-Suite.*", "Autre.Cas", true},
        {"*-Suite.Cas:Autre.*", "Autre.X", false},
        {"Suite.*-Suite.Cas", "Suite.Cas2", true},
        {"Prefixe/Suite.Cas/1", "Prefixe/Suite.Cas/1", true},
        {"Prefixe/Suite.Cas/1", "Prefixe/Suite.Cas/10", false},
        {"Suite.Cas", "Suite.Ca", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(filtre_accepte(c.filtre, c.nom), c.accepte) << c.filtre << " / " << c.nom;
}

TEST(SelectionTests, LesCasDesFichiersNommesSeulement)
{
    const auto& programme = *::testing::UnitTest::GetInstance();
    const auto ici = selection_par_fichiers(programme, "tests/support/selection_test.cpp", "*");
    EXPECT_FALSE(ici.aucun_test);
    EXPECT_EQ(ici.filtre, "SelectionTests.FiltresDeGoogleTest:SelectionTests.LesCasDesFichiersNommesSeulement");

    // The user's own filter still narrows the choice; what it leaves out is not run.
    EXPECT_EQ(selection_par_fichiers(programme, "tests/support/selection_test.cpp", "*Filtres*").filtre,
              "SelectionTests.FiltresDeGoogleTest");
    EXPECT_EQ(selection_par_fichiers(programme, "tests/support/selection_test.cpp", "-SelectionTests.*").filtre, "-*");

    // A path is matched whole, from a folder boundary; a file of this program without cases,
    // or one that is not in it, selects nothing and says so.
    EXPECT_TRUE(selection_par_fichiers(programme, "election_test.cpp", "*").aucun_test);
    EXPECT_TRUE(selection_par_fichiers(programme, "tests/support/selection.cpp", "*").aucun_test);
    EXPECT_FALSE(selection_par_fichiers(programme, "autre.cpp,support/selection_test.cpp", "*").aucun_test);
}
