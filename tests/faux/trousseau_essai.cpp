#include "faux/trousseau_essai.hpp"

#include "support/environnement.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zizuze::test {

namespace {

bool nom_present()
{
    auto r = executer({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    return r.code == 0 && r.sortie.find("boolean true") != std::string::npos;
}

} // namespace

TrousseauEssai::TrousseauEssai()
{
    int p[2];
    if (pipe2(p, O_CLOEXEC))
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(p[0], 0);
        execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    // The login keyring is made (or opened) with an empty password, which leaves it unlocked.
    (void)!write(p[1], "\n", 1);
    close(p[1]);
    pid_ = pid;
    for (const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < limite;) {
        if (nom_present())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("gnome-keyring-daemon n'a pas pris le nom org.freedesktop.secrets");
}

TrousseauEssai::~TrousseauEssai()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int statut;
        while (waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {}
    }
}

} // namespace zizuze::test
