// The face-data key in a real secret store: made once, read back, deleted, damaged.
#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"
#include "visages/visages.hpp"

#include <gtest/gtest.h>

using namespace zizuze;

TEST(VisagesTrousseau, CreeeUneFoisPuisRelueEtDetruite)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    EXPECT_EQ(visages::visages_cle_obtenir(false, false).value(), std::nullopt);
    auto cree = visages::visages_cle_obtenir(true, false);
    ASSERT_TRUE(cree && *cree) << (cree ? "" : cree.error());
    EXPECT_EQ(visages::visages_cle_obtenir(true, false).value(), *cree);
    EXPECT_EQ(visages::visages_cle_obtenir(false, false).value(), *cree);

    EXPECT_EQ(visages::visages_cle_obtenir(true, true).value(), std::nullopt);
    EXPECT_EQ(visages::visages_cle_obtenir(false, false).value(), std::nullopt);
    EXPECT_EQ(visages::visages_cle_obtenir(false, true).value(), std::nullopt);
    auto nouvelle = visages::visages_cle_obtenir(true, false);
    ASSERT_TRUE(nouvelle && *nouvelle);
    EXPECT_NE(**nouvelle, **cree);

    // A damaged item is reported and left as it is.
    ASSERT_TRUE(trousseau::secret_ecrire(visages::SERVICE_VISAGES, visages::COMPTE_VISAGES, "abc", "essai"));
    EXPECT_EQ(visages::visages_cle_obtenir(true, false).error(), "clé des visages abîmée");
    EXPECT_EQ(trousseau::secret_lire(visages::SERVICE_VISAGES, visages::COMPTE_VISAGES).value(), "abc");
}
