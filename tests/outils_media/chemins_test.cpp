// Tool lookup: installed folder, then ZIZUZE_FFMPEG_DOSSIER, then the search path; tools
// must start and answer "-version".
#include "outils_media/chemins.hpp"

#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zizuze::outils_media;
namespace fs = std::filesystem;
namespace test = zizuze::test;

namespace {

constexpr const char* REPOND = "#!/bin/sh\nexit 0\n";
constexpr const char* MUET = "#!/bin/sh\nexit 1\n";

fs::path outils(const fs::path& d, const char* contenu, bool ffprobe = true, fs::perms droits = fs::perms::owner_all)
{
    fs::create_directories(d);
    for (const char* nom : {"ffmpeg", "ffprobe"}) {
        if (!ffprobe && std::string_view(nom) == "ffprobe")
            continue;
        test::ecrire_fichier(d / nom, contenu);
        fs::permissions(d / nom, droits);
    }
    return d;
}

unsigned mode(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(Chemins, OrdreDeRecherche)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire t;
    auto donnees = [&](const char* nom, const char* contenu, bool ffprobe = true) {
        outils(dossier_outils(t / nom), contenu, ffprobe);
        return t / nom;
    };
    const fs::path complet = donnees("complet", REPOND);
    const fs::path partiel = donnees("partiel", REPOND, false);
    const fs::path muet = donnees("muet", MUET);
    const fs::path env_complet = outils(t / "env", REPOND);
    const fs::path env_partiel = outils(t / "env-partiel", REPOND, false);
    const fs::path env_muet = outils(t / "env-muet", MUET);
    const fs::path env_non_executable = outils(t / "env-nx", REPOND, true, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path env_non_utf8 = outils(t / "\xff", REPOND);
    const fs::path chemin_outils = outils(t / "bin", REPOND);
    fs::create_directories(t / "vide");
    const CheminsOutils nus{"ffmpeg", "ffprobe"};
    auto dans = [](const fs::path& d) { return CheminsOutils{d / "ffmpeg", d / "ffprobe"}; };
    struct Cas {
        std::optional<fs::path> donnees;
        std::optional<std::string> variable;
        bool chemin;
        std::optional<CheminsOutils> attendu;
    } cas[] = {
        // The installed folder wins over the variable.
        {complet, env_complet.string(), true, dans(dossier_outils(complet))},
        {partiel, env_complet.string(), true, dans(env_complet)},
        {std::nullopt, env_complet.string(), false, dans(env_complet)},
        {partiel, env_partiel.string(), true, nus},
        {partiel, env_partiel.string(), false, std::nullopt},
        {std::nullopt, std::nullopt, true, nus},
        {std::nullopt, env_non_utf8.string(), false, std::nullopt},
        {std::nullopt, "", false, std::nullopt},
        // Tools that do not answer, or cannot start, are passed over.
        {muet, env_complet.string(), true, dans(env_complet)},
        {muet, env_muet.string(), false, std::nullopt},
        {std::nullopt, env_non_executable.string(), true, nus},
    };
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        env.definir("ZIZUZE_FFMPEG_DOSSIER", cas[i].variable);
        env.definir("PATH", (cas[i].chemin ? chemin_outils : t / "vide").string());
        EXPECT_EQ(outils_chemins(cas[i].donnees), cas[i].attendu) << i;
    }
    // The user's own folder is left as it is.
    EXPECT_EQ(mode(env_non_executable / "ffmpeg"), 0600u);
}

TEST(Chemins, InstallationSansBitExecutableReparee)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire t;
    env.definir("ZIZUZE_FFMPEG_DOSSIER", std::nullopt);
    env.definir("PATH", (t / "vide").string());
    const fs::path d = outils(dossier_outils(t.chemin()), REPOND, true, fs::perms::owner_read | fs::perms::owner_write);
    auto c = outils_chemins(t.chemin());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ffmpeg, d / "ffmpeg");
    EXPECT_EQ(mode(d / "ffmpeg"), 0755u);
    EXPECT_EQ(mode(d / "ffprobe"), 0755u);
}

TEST(Chemins, OutilBloqueNeBloquePasLaRecherche)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire t;
    env.definir("ZIZUZE_FFMPEG_DOSSIER", std::nullopt);
    env.definir("PATH", outils(t / "bin", "#!/bin/sh\nexec /bin/sleep 60\n").string());
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_FALSE(outil_repond("ffmpeg"));
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(30));
}

TEST(Chemins, VraiFfmpeg)
{
    EXPECT_TRUE(outil_repond("/usr/bin/ffmpeg"));
    EXPECT_TRUE(outil_repond("ffprobe"));
    EXPECT_FALSE(outil_repond("/bin/false"));
}
