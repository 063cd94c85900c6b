// Reading a folder by its descriptor: "." and ".." left out, stopped by the callback, and the
// descriptor closed whatever happens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>

#include "dossiers_gardes/lecture.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::dossiers_gardes;
namespace fs = std::filesystem;

TEST(LectureDossier, EntreesArretEtDescripteurFerme)
{
    test::DossierTemporaire d;
    for (const char* n : {"a", "b", ".cache"})
        std::ofstream(d / n) << n;
    fs::create_directory(d / "sous");

    int fd = ::open(d.chemin().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::set<std::string> vus;
    EXPECT_TRUE(lire_dossier(fd, [&](int dfd, const char* nom) {
        // The names are relative to the descriptor handed with them.
        struct stat st {};
        EXPECT_EQ(::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW), 0) << nom;
        vus.insert(nom);
        return true;
    }));
    EXPECT_EQ(vus, (std::set<std::string>{".cache", "a", "b", "sous"}));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);

    fd = ::open(d.chemin().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int lues = 0;
    EXPECT_TRUE(lire_dossier(fd, [&](int, const char*) {
        ++lues;
        return false;
    }));
    EXPECT_EQ(lues, 1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);

    // A file is no folder: nothing read, and its descriptor closed all the same.
    fd = ::open((d / "a").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(lire_dossier(fd, [&](int, const char* nom) {
        ADD_FAILURE() << nom;
        return true;
    }));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}
