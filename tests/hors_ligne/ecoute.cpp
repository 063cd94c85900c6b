#include "ecoute.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zizuze::test {

namespace {

sockaddr_in adresse(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

PortLocal::PortLocal()
{
    // The system's choice of a free port, let go at once.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto a = adresse(0);
    socklen_t l = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0)
        port_ = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
}

PortLocal::~PortLocal()
{
    if (client_ >= 0)
        ::close(client_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool PortLocal::ecouter()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int oui = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    auto a = adresse(port_);
    return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0;
}

bool PortLocal::se_taire()
{
    // A queue of one, taken by a connection of our own that nobody accepts: the system then
    // drops the opening packets of the others, which wait until their own delay ends.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int oui = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    auto a = adresse(port_);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 0) != 0)
        return false;
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return client_ >= 0 && ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

void preparer_sans_site(EnvironnementIsole& env, const PortLocal& port)
{
    env.definir("LANG", "C.UTF-8");
    env.definir("LC_ALL", "C.UTF-8");
    env.definir("LANGUAGE", "fr");
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("WAYLAND_DISPLAY", std::nullopt);
    env.definir("BRENZA_URL", port.origine() + "/");
}

} // namespace zizuze::test
