// The TMDB key kept in a real gnome-keyring on the test's session bus.
#include "faux/faux.hpp"
#include "faux/trousseau_essai.hpp"
#include "internet/internet_essai.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "trousseau/secrets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zizuze::internet;
using namespace zizuze::mediatheque;
using nlohmann::json;

namespace {
const std::string cle = "0123456789abcdef0123456789abcdef";
}

TEST(TmdbTrousseau, SansServiceDeSecrets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process of its own, since the session bus connection is kept per process.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zizuze-aucun-bus", 1);
            ::unsetenv("DISPLAY");
            auto lu = tmdb_cle_lire_trousseau();
            bool erreur = !lu && lu.error().rfind("Trousseau : ", 0) == 0;
            auto verdict = tmdb_verifier_cle(std::filesystem::path("/tmp"), std::nullopt);
            std::exit(erreur && verdict == json({{"ok", false}, {"raison", "absente"}}) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TmdbTrousseau, CleStockeeRelue)
{
    zizuze::test::EnvironnementIsole env;
    zizuze::test::TrousseauEssai trousseau;
    zizuze::test::AutoriteEssai autorite;
    ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
    zizuze::test::ServeurFaux serveur(autorite.emettre(zizuze::test::noms_services_faux()),
                                      {{"tmdb", {{"cle", cle}}}});
    internet_essai_connecter_vers("api.themoviedb.org", serveur.port());

    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), std::nullopt);
    EXPECT_EQ(tmdb_verifier_cle(env.donnees(), std::nullopt), json({{"ok", false}, {"raison", "absente"}}));

    ASSERT_TRUE(zizuze::trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, cle, "TMDB"));
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), cle);
    EXPECT_EQ(tmdb_verifier_cle(env.donnees(), std::nullopt), json({{"ok", true}}));
    // Without a data folder the store is not read.
    EXPECT_EQ(tmdb_verifier_cle(std::nullopt, std::nullopt), json({{"ok", false}, {"raison", "absente"}}));

    // Stored as it was pasted: read back unchanged, and tested as stored.
    ASSERT_TRUE(zizuze::trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, " " + cle + " ", "TMDB"));
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), " " + cle + " ");
    EXPECT_EQ(tmdb_verifier_cle(env.donnees(), std::nullopt), json({{"ok", false}, {"raison", "forme"}}));

    ASSERT_TRUE(zizuze::trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, "cl\xe9", "TMDB"));
    auto lu = tmdb_cle_lire_trousseau();
    ASSERT_FALSE(lu);
    EXPECT_EQ(lu.error(), "clé abîmée");
}
