// Whole-file replacement: concurrent writers, links and failures.
#include "plateforme/fichier_atomique.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace zizuze::plateforme;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;
using zizuze::test::lire_fichier;

namespace {
std::vector<std::string> noms(const fs::path& dossier)
{
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dossier))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}
} // namespace

TEST(FichierAtomique, EcrivainsSimultanesLaissentToujoursUnContenuEntier)
{
    DossierTemporaire d;
    const fs::path fichier = d / "f.txt";
    const std::string a(1 << 20, 'A'), b(1000, 'B');
    std::atomic<int> melanges{0}, echecs{0};
    std::atomic<bool> fin{false};
    std::thread lecteur([&] {
        while (!fin) {
            std::error_code ec;
            if (!fs::exists(fichier, ec))
                continue;
            auto t = lire_fichier(fichier);
            if (t != a && t != b)
                ++melanges;
        }
    });
    auto ecrivain = [&](const std::string& contenu) {
        for (int i = 0; i < 150; ++i)
            if (!remplacer_fichier(fichier, contenu))
                ++echecs;
    };
    std::thread t1(ecrivain, a), t2(ecrivain, b);
    t1.join();
    t2.join();
    fin = true;
    lecteur.join();
    EXPECT_EQ(echecs, 0);
    EXPECT_EQ(melanges, 0);
    auto t = lire_fichier(fichier);
    EXPECT_TRUE(t == a || t == b);
    // No temporary file is left behind.
    EXPECT_EQ(noms(d.chemin()), std::vector<std::string>{"f.txt"});
    struct stat st{};
    ASSERT_EQ(::stat(fichier.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FichierAtomique, LienRemplaceEtEchecSansReste)
{
    DossierTemporaire d;
    // A link in the file's place is replaced, never followed.
    ecrire_fichier(d / "cible", "garde");
    fs::create_symlink(d / "cible", d / "f");
    ASSERT_TRUE(remplacer_fichier(d / "f", "neuf"));
    EXPECT_FALSE(fs::is_symlink(d / "f"));
    EXPECT_EQ(lire_fichier(d / "f"), "neuf");
    EXPECT_EQ(lire_fichier(d / "cible"), "garde");

    // A rename that fails answers its errno and leaves no temporary file.
    fs::create_directories(d / "dossier" / "plein");
    auto r = remplacer_fichier(d / "dossier", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EISDIR);
    EXPECT_EQ(noms(d.chemin()), (std::vector<std::string>{"cible", "dossier", "f"}));
    // A folder that is not there: the errno of the creation.
    r = remplacer_fichier(d / "absent" / "f", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ENOENT);

    // The longest name a file may have still gets a temporary file.
    const std::string long_nom(255, 'n');
    ASSERT_TRUE(remplacer_fichier(d / long_nom, "l"));
    EXPECT_EQ(lire_fichier(d / long_nom), "l");
}
