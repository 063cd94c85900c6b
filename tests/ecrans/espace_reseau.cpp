// Test entry for the server tests: the ports are fixed, so the process moves into a network
// namespace of its own (loopback up) before any test runs. When that is not allowed, the
// CTest resource lock keeps the server tests apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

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

bool boucle_locale_active()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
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

void espace_reseau_propre()
{
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0) {
        boucle_locale_active();
        return;
    }
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        ecrire("/proc/self/setgroups", "deny");
        ecrire("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        ecrire("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        boucle_locale_active();
        return;
    }
    std::fprintf(stderr, "espace réseau propre impossible : ports partagés (verrou CTest)\n");
}

} // namespace

int main(int argc, char** argv)
{
    espace_reseau_propre();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
