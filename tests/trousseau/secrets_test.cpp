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

    // An item a keyring tool stored under its own schema name, same service and account:
    // writing replaces it too, so reading gives the new value.
    SecretSchema outil{};
    outil.name = "org.exemple.Outil";
    outil.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    outil.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* erreur = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&outil, SECRET_COLLECTION_DEFAULT, "outil", "ancienne", nullptr, &erreur,
                                           "service", "zizuze-essai", "account", "outil", nullptr));
    ASSERT_EQ(secret_lire("zizuze-essai", "outil").value(), "ancienne");
    ASSERT_TRUE(secret_ecrire("zizuze-essai", "outil", "nouvelle", "essai"));
    EXPECT_EQ(secret_lire("zizuze-essai", "outil").value(), "nouvelle");
    gchar* reste = secret_password_lookup_sync(&outil, nullptr, &erreur, "service", "zizuze-essai", "account", "outil", nullptr);
    EXPECT_EQ(reste, nullptr);
    secret_password_free(reste);

    // A locked keyring is the unavailable case, and nothing prompts.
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
