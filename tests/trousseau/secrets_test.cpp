#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libsecret/secret.h>

using namespace zizuze::trousseau;

TEST(Trousseau, EcrireLireRemplacerEffacerPuisVerrou)
{
    zizuze::test::EnvironnementIsole env;
    zizuze::test::TrousseauEssai trousseau;

    auto r = secret_lire("zizuze-essai", "cle");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, std::nullopt);

    ASSERT_TRUE(secret_ecrire("zizuze-essai", "cle", "premiere", "essai"));
    ASSERT_TRUE(secret_ecrire("zizuze-essai", "autre", "voisine", "essai"));
    ASSERT_TRUE(secret_ecrire("zizuze-essai", "cle", std::string("seconde\xff\0x", 10), "essai"));
    r = secret_lire("zizuze-essai", "cle");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, std::string("seconde\xff\0x", 10)); // bytes as stored, replaced in place
    EXPECT_EQ(secret_lire("zizuze-essai", "autre").value(), "voisine");
    EXPECT_EQ(secret_lire("autre-service", "cle").value(), std::nullopt);

    ASSERT_TRUE(secret_effacer("zizuze-essai", "cle"));
    ASSERT_TRUE(secret_effacer("zizuze-essai", "cle"));
    EXPECT_EQ(secret_lire("zizuze-essai", "cle").value(), std::nullopt);

    // A locked keyring is the unavailable case, and nothing prompts.
    GError* erreur = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &erreur);
    ASSERT_TRUE(service);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &erreur);
    ASSERT_TRUE(collection);
    GList* objets = g_list_append(nullptr, collection);
    ASSERT_EQ(secret_service_lock_sync(service, objets, nullptr, nullptr, &erreur), 1);
    g_list_free(objets);
    g_object_unref(collection);
    g_object_unref(service);

    r = secret_lire("zizuze-essai", "autre");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Trousseau : le trousseau est verrouillé");
    auto e = secret_ecrire("zizuze-essai", "nouvelle", "x", "essai");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "Trousseau : le trousseau est verrouillé");
}
