#include "plateforme/instance_inotify.hpp"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace zizuze::plateforme {

InstanceInotify::~InstanceInotify()
{
    if (const int fd = fd_.load(); fd >= 0)
        ::close(fd);
}

std::expected<int, int> InstanceInotify::obtenir()
{
    if (const int fd = descripteur(); fd >= 0)
        return fd;
    std::lock_guard l(mutex_);
    if (const int fd = fd_.load(); fd >= 0)
        return fd;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    fd_.store(fd, std::memory_order_release);
    return fd;
}

} // namespace zizuze::plateforme
