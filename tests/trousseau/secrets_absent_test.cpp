#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zizuze::trousseau;

TEST(TrousseauAbsent, SansBusDeSession)
{
    zizuze::test::EnvironnementIsole env;
    env.definir("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (env.temporaire() / "aucun-bus").string());
    env.definir("DISPLAY", std::nullopt);
    auto r = secret_lire("zizuze-essai", "cle");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), testing::StartsWith("Trousseau : "));
    auto e = secret_ecrire("zizuze-essai", "cle", "x", "essai");
    ASSERT_FALSE(e);
    EXPECT_THAT(e.error(), testing::StartsWith("Trousseau : "));
}
