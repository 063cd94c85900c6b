// The address guard on real connections, in a network namespace of the test's own where
// 203.0.113.7 (a public-looking address) sits on the loopback interface and a private
// /etc/hosts names it; the ICS server answers on every address of the namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "agenda/requetes.hpp"
#include "faux/faux.hpp"
#include "support/environnement.hpp"

using namespace zizuze;

namespace {

bool ecrire(const char* chemin, const std::string& texte)
{
    const int fd = ::open(chemin, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, texte.data(), texte.size()) == static_cast<ssize_t>(texte.size());
    ::close(fd);
    return ok;
}

std::string raison_sans_espace; // empty when the namespace is ready

void preparer_espace()
{
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
        raison_sans_espace = "espaces de noms refusés";
        return;
    }
    ecrire("/proc/self/setgroups", "deny");
    ecrire("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    ecrire("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    static char hosts[] = "/tmp/zizuze-hosts-XXXXXX";
    int fd = ::mkstemp(hosts);
    std::string contenu = "127.0.0.1 localhost\n203.0.113.7 cal.exemple.test\n127.0.0.1 boucle.exemple.test\n"
                          "10.9.8.7 prive.exemple.test\n127.0.0.1 mixte.exemple.test\n203.0.113.7 mixte.exemple.test\n";
    if (fd < 0 || ::write(fd, contenu.data(), contenu.size()) != static_cast<ssize_t>(contenu.size()) ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        raison_sans_espace = "/etc/hosts privé impossible";
        return;
    }
    ::close(fd);
    ::unlink(hosts);
    if (test::executer({"ip", "link", "set", "lo", "up"}).code != 0 ||
        test::executer({"ip", "addr", "add", "203.0.113.7/32", "dev", "lo"}).code != 0)
        raison_sans_espace = "adresse de test impossible";
}

// faux_ics.py on every address of the namespace; stopped when dropped.
class ServeurIcs {
public:
    explicit ServeurIcs(const test::AutoriteEssai::Paire& p)
    {
        int sortie[2], entree[2];
        if (::pipe2(sortie, O_CLOEXEC) || ::pipe2(entree, O_CLOEXEC))
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(entree[0], 0);
            ::dup2(sortie[1], 1);
            std::string script = (test::dossier_sources() / "tests/agenda/faux_ics.py").string();
            ::execlp("python3", "python3", script.c_str(), "--cert", p.certificat.c_str(), "--key", p.cle.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(entree[0]);
        ::close(sortie[1]);
        entree_ = entree[1];
        FILE* f = ::fdopen(sortie[0], "r");
        int port = 0;
        if (!f || std::fscanf(f, "PORT %d", &port) != 1)
            throw std::runtime_error("faux_ics.py n'a pas démarré");
        std::fclose(f);
        port_ = std::to_string(port);
    }
    ~ServeurIcs()
    {
        ::close(entree_);
        int statut;
        ::waitpid(pid_, &statut, 0);
    }
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    int entree_ = -1;
    std::string port_;
};

} // namespace

TEST(AgendaGardeEspace, ResolutionEtRedirections)
{
    if (!raison_sans_espace.empty())
        GTEST_SKIP() << raison_sans_espace;
    test::EnvironnementIsole env;
    test::AutoriteEssai ac;
    ServeurIcs serveur(ac.emettre({"cal.exemple.test", "boucle.exemple.test", "prive.exemple.test", "mixte.exemple.test"}));
    env.definir("SSL_CERT_FILE", ac.certificat().string());
    const std::string publique = "https://cal.exemple.test:" + serveur.port();
    const std::string boucle = "https://boucle.exemple.test:" + serveur.port();

    // The public-looking address is served.
    auto ics = agenda::telecharger_ics(publique + "/cal.ics");
    ASSERT_TRUE(ics) << ics.error();
    EXPECT_TRUE(ics->starts_with("BEGIN:VCALENDAR"));
    EXPECT_NE(ics->find("X-ADRESSE:203.0.113.7"), std::string::npos) << *ics;
    // A name with a loopback address listed first is reached through its public one only.
    auto mixte = agenda::telecharger_ics("https://mixte.exemple.test:" + serveur.port() + "/cal.ics");
    ASSERT_TRUE(mixte) << mixte.error();
    EXPECT_NE(mixte->find("X-ADRESSE:203.0.113.7"), std::string::npos) << *mixte;
    // The same server reached through a name of the computer itself, or an address.
    EXPECT_EQ(agenda::telecharger_ics(boucle + "/cal.ics").error(), "reseau");
    EXPECT_EQ(agenda::telecharger_ics("https://127.0.0.1:" + serveur.port() + "/cal.ics").error(), "reseau");
    EXPECT_EQ(agenda::telecharger_ics("https://prive.exemple.test:" + serveur.port() + "/cal.ics").error(), "reseau");
    // Redirects: a private name passes the rule but not the resolution; a private address or
    // plain HTTP is not followed (the redirect is the answer); a public target is followed.
    EXPECT_EQ(agenda::telecharger_ics(publique + "/vers/" + boucle + "/cal.ics").error(), "reseau");
    EXPECT_EQ(agenda::telecharger_ics(publique + "/vers/https://127.0.0.1:" + serveur.port() + "/cal.ics").error(), "http_302");
    EXPECT_EQ(agenda::telecharger_ics(publique + "/vers/http://cal.exemple.test:" + serveur.port() + "/cal.ics").error(),
              "http_302");
    EXPECT_TRUE(agenda::telecharger_ics(publique + "/vers/" + publique + "/cal.ics"));
    // Four redirects are followed, not a fifth.
    std::string chaine = publique + "/cal.ics";
    for (int i = 0; i < 4; ++i)
        chaine = publique + "/vers/" + chaine;
    EXPECT_TRUE(agenda::telecharger_ics(chaine));
    EXPECT_EQ(agenda::telecharger_ics(publique + "/vers/" + chaine).error(), "http_302");
}

int main(int argc, char** argv)
{
    preparer_espace();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
