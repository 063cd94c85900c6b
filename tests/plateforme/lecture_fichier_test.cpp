// Whole-file reading: what is a file's content and what is none.
#include "plateforme/lecture_fichier.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
namespace pf = zizuze::plateforme;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;

TEST(LectureFichier, ContenuOuRien)
{
    DossierTemporaire d("lecture");
    const std::string octets("a\0b\nc", 5);
    ecrire_fichier(d / "plein", octets);
    ecrire_fichier(d / "vide", "");
    fs::create_directory(d / "dossier");
    ASSERT_EQ(::mkfifo((d / "tube").c_str(), 0600), 0); // opening it would block
    fs::create_symlink(d / "plein", d / "lien");

    EXPECT_EQ(pf::lire_fichier(d / "plein"), octets);
    EXPECT_EQ(pf::lire_fichier(d / "vide"), std::string());
    EXPECT_EQ(pf::lire_fichier(d / "lien"), octets);
    for (const char* rien : {"absent", "dossier", "tube"})
        EXPECT_EQ(pf::lire_fichier(d / rien), std::nullopt) << rien;
}

TEST(LectureFichier, ErreurDeLectureSansContenu)
{
    // A regular file whose first read fails (address 0 is never mapped): no empty content.
    ASSERT_TRUE(fs::is_regular_file("/proc/self/mem"));
    EXPECT_EQ(pf::lire_fichier("/proc/self/mem"), std::nullopt);
    // Files that say they are empty are still read to their end.
    auto ligne = pf::lire_fichier("/proc/self/cmdline");
    ASSERT_TRUE(ligne);
    EXPECT_FALSE(ligne->empty());
}
