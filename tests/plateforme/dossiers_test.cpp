#include "plateforme/dossiers.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zizuze::plateforme;
using zizuze::test::EnvironnementIsole;

TEST(Dossiers, DossierSupportSuitXdgPuisHome)
{
    EnvironnementIsole env;
    EXPECT_EQ(dossier_support(), env.donnees());
    env.definir("XDG_DATA_HOME", "relatif/ignore");
    EXPECT_EQ(dossier_support(), env.home() / ".local/share");
    env.definir("XDG_DATA_HOME", std::nullopt);
    env.definir("HOME", "");
    EXPECT_EQ(dossier_support(), std::nullopt);
    env.definir("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(dossier_configuration(), std::nullopt);
}

TEST(Dossiers, DossierTemporairePriveEstA_NousEt0700)
{
    EnvironnementIsole env;
    auto d = dossier_temporaire_prive();
    ASSERT_TRUE(d) << d.error();
    struct stat st{};
    ASSERT_EQ(::lstat(d->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(dossier_temporaire_prive(), d);
}

TEST(Dossiers, UnLienSymboliqueALaPlaceDuDossierPriveEstRefuse)
{
    EnvironnementIsole env;
    env.definir("XDG_RUNTIME_DIR", std::nullopt);
    fs::path cible = env.temporaire() / "ailleurs";
    fs::create_directory(cible);
    ::chmod(cible.c_str(), 0700);
    fs::create_directory_symlink(cible, env.temporaire() / ("zizuze-" + std::to_string(::geteuid())));
    auto d = dossier_temporaire_prive();
    ASSERT_FALSE(d);
    EXPECT_NE(d.error().find("refusé"), std::string::npos) << d.error();
}

TEST(Dossiers, ListeDesDossiersTemporaires)
{
    EnvironnementIsole env;
    auto liste = dossiers_temporaires();
    auto contient = [&](const fs::path& p) {
        return std::find(liste.begin(), liste.end(), fs::canonical(p)) != liste.end();
    };
    EXPECT_TRUE(contient("/tmp"));
    EXPECT_TRUE(contient(env.temporaire()));
    EXPECT_TRUE(contient(*dossier_temporaire_prive()));
}
