#include "plateforme/dossiers.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

TEST(Dossiers, SansDossierDExecutionPriveLeDossierPriveEstDansLeCache)
{
    EnvironnementIsole env;
    const fs::path cache = env.home() / "cache" / "neuf";
    env.definir("XDG_CACHE_HOME", cache.string());
    // Another user may have taken the well-known name in the shared temporary folder.
    zizuze::test::ecrire_fichier(env.temporaire() / ("zizuze-" + std::to_string(::geteuid())), "pris");
    fs::path ouvert = env.temporaire() / "run-ouvert";
    fs::create_directory(ouvert);
    ::chmod(ouvert.c_str(), 0755);
    for (std::optional<std::string> run : {std::optional<std::string>(), std::optional(ouvert.string())}) {
        env.definir("XDG_RUNTIME_DIR", run);
        auto d = dossier_temporaire_prive();
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(d->parent_path(), cache);
        EXPECT_TRUE(d->filename().string().starts_with("zizuze-temp"));
        EXPECT_EQ(chemin_temporaire_prive(), d);
        // The cache folder made for it, and the folder itself, are private.
        for (const auto& p : {*d, cache, cache.parent_path()}) {
            struct stat st{};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
        }
    }
    // Without XDG_CACHE_HOME, the home's ".cache".
    env.definir("XDG_RUNTIME_DIR", std::nullopt);
    env.definir("XDG_CACHE_HOME", std::nullopt);
    auto d = dossier_temporaire_prive();
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->parent_path(), env.home() / ".cache");
}

TEST(Dossiers, UnLienSymboliqueALaPlaceDuDossierPriveEstRefuse)
{
    EnvironnementIsole env;
    env.definir("XDG_RUNTIME_DIR", std::nullopt);
    auto prive = dossier_temporaire_prive();
    ASSERT_TRUE(prive) << prive.error();
    fs::remove(*prive);
    fs::path cible = env.temporaire() / "ailleurs";
    fs::create_directory(cible);
    ::chmod(cible.c_str(), 0700);
    fs::create_directory_symlink(cible, *prive);
    auto d = dossier_temporaire_prive();
    ASSERT_FALSE(d);
    EXPECT_NE(d.error().find("refusé"), std::string::npos) << d.error();
    EXPECT_FALSE(chemin_temporaire_prive());
}

TEST(Dossiers, CreerDossiersPrives)
{
    EnvironnementIsole env;
    const fs::path existant = env.home() / "ouvert";
    fs::create_directory(existant);
    ::chmod(existant.c_str(), 0755);
    ASSERT_TRUE(creer_dossiers_prives(existant / "a" / "b"));
    auto mode = [](const fs::path& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(existant / "a"), 0700u);
    EXPECT_EQ(mode(existant / "a" / "b"), 0700u);
    EXPECT_EQ(mode(existant), 0755u);
    EXPECT_TRUE(creer_dossiers_prives(existant / "a" / "b"));
    zizuze::test::ecrire_fichier(existant / "fichier", "x");
    auto r = creer_dossiers_prives(existant / "fichier" / "c");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ENOTDIR);
}

TEST(Dossiers, ListeDesDossiersTemporaires)
{
    EnvironnementIsole env;
    // Listed once it exists (the list only looks it up).
    auto prive = dossier_temporaire_prive();
    ASSERT_TRUE(prive) << prive.error();
    auto liste = dossiers_temporaires();
    auto contient = [&](const fs::path& p) {
        return std::find(liste.begin(), liste.end(), fs::canonical(p)) != liste.end();
    };
    EXPECT_TRUE(contient("/tmp"));
    EXPECT_TRUE(contient(env.temporaire()));
    EXPECT_TRUE(contient(*prive));
}

TEST(Dossiers, LaListeNeCreePasLeDossierPrive)
{
    EnvironnementIsole env;
    const fs::path run = std::getenv("XDG_RUNTIME_DIR");
    (void)dossiers_temporaires();
    EXPECT_FALSE(fs::exists(run / "zizuze"));
    EXPECT_FALSE(chemin_temporaire_prive());
}
