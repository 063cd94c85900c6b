// reseau_propre <command> [arguments...]: runs the command in a network namespace of its own
// with its loopback up. Tests that serve a fixed port (443 for the program's own client, the
// LAN server's range) or count on a free port staying free then run side by side at any
// parallelism: each sees only its own 127.0.0.1. CTest runs the tests marked RESEAU_PROPRE
// through it (cmake/zizuze.cmake); where the configuration found no namespace to be had, those
// tests take a lock on their port instead and run without this.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool ecrire(const char* chemin, const std::string& texte)
{
    const int fd = ::open(chemin, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, texte.data(), texte.size()) == static_cast<ssize_t>(texte.size());
    ::close(fd);
    return ok;
}

// A new namespace's loopback is down: nothing could listen on 127.0.0.1.
bool boucle_locale_active()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    return ok;
}

// As root (CI) a network namespace alone; otherwise a user namespace that maps us to root in it
// first. The same two ways, in this order, as the configuration's probe.
std::string espace_reseau_propre()
{
    if (::unshare(CLONE_NEWNET) == 0)
        return {};
    const std::string refus = std::strerror(errno);
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return "unshare : " + refus + ", puis avec un espace d'utilisateurs : " + std::strerror(errno);
    if (!ecrire("/proc/self/setgroups", "deny") || !ecrire("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !ecrire("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return std::string("correspondance des identifiants impossible : ") + std::strerror(errno);
    return {};
}

// The ports the kernel gives outgoing connections (curl, a test's own client sockets) come by
// default from 32768-60999, which holds the LAN server's 47800-47809: a client socket left in
// TIME_WAIT on one of them would stop a later case from serving or occupying that port. In the
// namespace's own setting they come from 49152 up, above every fixed port a test serves.
constexpr const char* PORTS_SORTANTS = "49152 60999";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage : %s <commande> [arguments...]\n", argv[0]);
        return 2;
    }
    // Tests marked so share fixed ports: they must not run in the machine's namespace (no lock
    // keeps them apart where the configuration found a namespace to be had).
    if (const auto erreur = espace_reseau_propre(); !erreur.empty()) {
        std::fprintf(stderr, "espace réseau propre impossible (%s) : test non lancé\n", erreur.c_str());
        return 1;
    }
    if (!boucle_locale_active()) {
        std::fprintf(stderr, "boucle locale de l'espace réseau propre inactivable : %s\n", std::strerror(errno));
        return 1;
    }
    // Without it (a read-only /proc/sys) the tests still run, as they would without this line.
    if (!ecrire("/proc/sys/net/ipv4/ip_local_port_range", PORTS_SORTANTS))
        std::fprintf(stderr, "ports des connexions sortantes non réglés (%s) : laissés au noyau\n", std::strerror(errno));
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s : %s\n", argv[1], std::strerror(errno));
    return 127;
}
