// scripts/installer-dependances.sh while another process holds dpkg's front-end lock for
// 20 seconds (what the first boot's automatic updates or a software centre do): the script
// waits, says for what, then installs. The package it installs is a real one, built here and
// served by a local file repository (apt reads only that repository and lists of its own),
// and it is removed afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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
        // flock(1) is a program of its own: wait until it holds the lock.
        for (int i = 0; i < 100 && !c.comme_dpkg; ++i) {
            const int fd = ::open(VERROU, O_RDONLY);
            const bool libre = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!libre)
                break;
            std::this_thread::sleep_for(50ms);
        }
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
}
