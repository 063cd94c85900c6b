// scripts/installer-dependances.sh while another process holds dpkg's front-end lock for
// 20 seconds (what the first boot's automatic updates or a software centre do): the script
// waits, says for what, then installs. The package it installs is a real one, built here and
// served by a local file repository (apt reads only that repository and lists of its own),
// and it is removed afterwards. The package and dpkg's lock are the machine's: two suites on
// one machine (two trees, CI's twin runs) take turns through a lock of this test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/environnement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* PAQUET = "zizuze-essai-verrou";
constexpr const char* VERROU = "/var/lib/dpkg/lock-frontend";
// Held for the whole test, machine-wide (CTest's locks keep apart only the tests of one suite).
constexpr const char* VERROU_ESSAI = "/run/lock/zizuze-essai-verrou-paquets.lock";

// Blocks until no other run of this test is at work on the machine; released at close or exit.
int prendre_tour()
{
    const int fd = ::open(VERROU_ESSAI, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "un autre passage de ce test installe son paquet : attente de son tour\n");
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

bool verrou_tenu_par_un_autre()
{
    const int fd = ::open(VERROU, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool tenu = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return tenu;
}

bool installe()
{
    auto r = test::executer({"dpkg-query", "-W", "-f=${Status}", PAQUET});
    return r.code == 0 && r.sortie == "install ok installed";
}

void retirer()
{
    (void)test::executer({"dpkg", "--purge", PAQUET});
}

// A copy of the script in a tree of its own whose only list names the test's package, and an
// apt configuration that reads only the local repository.
struct Installation {
    test::DossierTemporaire dossier{"zizuze-verrou"};
    fs::path script, config;

    Installation()
    {
        const fs::path arbre = dossier / "arbre";
        fs::create_directories(arbre / "scripts/paquets");
        script = arbre / "scripts/installer-dependances.sh";
        fs::copy_file(test::dossier_sources() / "scripts/installer-dependances.sh", script);
        test::ecrire_fichier(arbre / "scripts/paquets/essai.txt", std::string("# the test's own package\n") + PAQUET + "\n");

        const fs::path source = dossier / "source";
        fs::create_directories(source / "DEBIAN");
        test::ecrire_fichier(source / "DEBIAN/control", std::string("Package: ") + PAQUET +
                                                           "\nVersion: 1.0\nArchitecture: all\n"
                                                           "Maintainer: Zizuze <essai@zizuze.invalid>\n"
                                                           "Description: paquet d'essai du verrou\n");
        const fs::path depot = dossier / "depot";
        fs::create_directories(depot);
        const fs::path deb = depot / (std::string(PAQUET) + "_1.0_all.deb");
        auto b = test::executer({"dpkg-deb", "--root-owner-group", "--build", source.string(), deb.string()});
        EXPECT_EQ(b.code, 0) << b.erreurs;
        auto somme = test::executer({"sha256sum", deb.string()});
        test::ecrire_fichier(depot / "Packages",
                             std::string("Package: ") + PAQUET + "\nVersion: 1.0\nArchitecture: all\n" +
                                 "Maintainer: Zizuze <essai@zizuze.invalid>\nFilename: ./" + deb.filename().string() +
                                 "\nSize: " + std::to_string(fs::file_size(deb)) +
                                 "\nSHA256: " + somme.sortie.substr(0, 64) + "\nDescription: paquet d'essai du verrou\n\n");
        fs::create_directories(dossier / "listes/partial");
        fs::create_directories(dossier / "archives/partial");
        fs::create_directories(dossier / "sources.d");
        test::ecrire_fichier(dossier / "sources.list", "deb [trusted=yes] file:" + depot.string() + " ./\n");
        config = dossier / "apt.conf";
        test::ecrire_fichier(config, "Dir::Etc::sourcelist \"" + (dossier / "sources.list").string() + "\";\n" +
                                         "Dir::Etc::sourceparts \"" + (dossier / "sources.d").string() + "\";\n" +
                                         "Dir::State::Lists \"" + (dossier / "listes").string() + "\";\n" +
                                         "Dir::Cache::archives \"" + (dossier / "archives").string() + "\";\n" +
                                         "APT::Sandbox::User \"root\";\n");
    }
};

// Holds the front-end lock for a while in a child, as flock(1) does or as dpkg and apt do
// (an fcntl lock); returns once the lock is taken.
pid_t tenir_verrou(bool comme_dpkg, std::chrono::seconds duree)
{
    int tube[2];
    if (::pipe(tube) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        if (comme_dpkg) {
            const int fd = ::open(VERROU, O_RDWR | O_CREAT, 0640);
            struct flock f{};
            f.l_type = F_WRLCK;
            f.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLKW, &f) != 0)
                ::_exit(1);
            (void)!::write(tube[1], "x", 1);
            ::sleep(static_cast<unsigned>(duree.count()));
            ::_exit(0);
        }
        (void)!::write(tube[1], "x", 1); // flock takes it at once: the lock is free now
        const std::string s = std::to_string(duree.count());
        ::execlp("flock", "flock", VERROU, "sleep", s.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(tube[1]);
    char c;
    (void)!::read(tube[0], &c, 1);
    ::close(tube[0]);
    return pid;
}

} // namespace

TEST(VerrouPaquets, LInstallationAttendLeVerrouPuisInstalle)
{
    ASSERT_EQ(::geteuid(), 0u) << "installs a package: run as root, as CI does";
    const int tour = prendre_tour();
    ASSERT_GE(tour, 0) << VERROU_ESSAI << " : " << std::strerror(errno);
    const struct {
        bool comme_dpkg;
        const char* nom;
    } cas[] = {{false, "flock"}, {true, "fcntl, comme dpkg"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        retirer();
        ASSERT_FALSE(installe());
        Installation inst;
        const pid_t tenant = tenir_verrou(c.comme_dpkg, 20s);
        ASSERT_GT(tenant, 0);
        // flock(1) is a program of its own: wait until it holds the lock (however late a
        // busy machine starts it), or the script would find the lock free.
        const auto limite = std::chrono::steady_clock::now() + 120s;
        while (!c.comme_dpkg && !verrou_tenu_par_un_autre() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(c.comme_dpkg || verrou_tenu_par_un_autre()) << "flock n'a pas pris " << VERROU;
        test::EnvironnementIsole env;
        env.definir("APT_CONFIG", inst.config.string());
        auto r = test::executer({"bash", inst.script.string()});
        int statut = 0;
        const bool tenant_fini = ::waitpid(tenant, &statut, WNOHANG) == tenant;
        EXPECT_EQ(r.code, 0) << r.sortie << r.erreurs;
        EXPECT_NE(r.erreurs.find(std::string("attente du verrou des paquets ") + VERROU), std::string::npos)
            << r.erreurs;
        EXPECT_NE(r.erreurs.find("verrou des paquets libre"), std::string::npos) << r.erreurs;
        EXPECT_TRUE(installe()) << r.sortie << r.erreurs;
        // It went on only once the lock was given back.
        EXPECT_TRUE(tenant_fini || ::waitpid(tenant, &statut, WNOHANG) == tenant);
        ::kill(tenant, SIGKILL);
        ::waitpid(tenant, &statut, 0);
        retirer();
        EXPECT_FALSE(installe());
    }
    ::close(tour);
}
