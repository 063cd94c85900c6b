#include "lecteur/flux/guet.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zizuze::lecteur {

GuetDossier::GuetDossier(std::filesystem::path dossier) : dossier_(std::move(dossier))
{
    guetter();
}

void GuetDossier::guetter()
{
    auto fd = inotify_.obtenir();
    // A segment appears (created, or renamed into place by the HLS muxer) or is finished.
    guette_ = fd && ::inotify_add_watch(*fd, dossier_.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0;
}

GuetDossier::~GuetDossier()
{
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

void GuetDossier::suivre(pid_t pid)
{
    if (pidfd_ >= 0)
        ::close(std::exchange(pidfd_, -1));
    pid_ = pid;
    // Without a descriptor (an old kernel, a child already gone) its end is seen at the
    // wait's bound.
    if (pid > 0)
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool GuetDossier::attendre(std::chrono::milliseconds delai)
{
    // No instance or watch could be had so far (the instance limit reached, say): asked again,
    // the folder being looked at after each wait anyway.
    if (!guette_)
        guetter();
    const int fd = guette_ ? inotify_.descripteur() : -1;
    if (fd < 0 && pidfd_ < 0) {
        std::this_thread::sleep_for(delai);
        return false;
    }
    using Horloge = std::chrono::steady_clock;
    const auto fin = Horloge::now() + delai;
    pollfd p[2] = {{fd, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    int r;
    do {
        const auto reste = std::chrono::ceil<std::chrono::milliseconds>(fin - Horloge::now()).count();
        r = ::poll(p, 2, static_cast<int>(std::clamp<long long>(reste, 0, delai.count())));
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    // An ended child stays readable: it wakes one wait, not every one after.
    if (p[1].revents != 0)
        ::close(std::exchange(pidfd_, -1));
    // The events are only a wake-up: the caller looks at the folder itself after this. What
    // comes after this read is kept for the next wait.
    if (p[0].revents != 0) {
        alignas(inotify_event) char tampon[4096];
        while (::read(fd, tampon, sizeof tampon) > 0) {
        }
    }
    return true;
}

} // namespace zizuze::lecteur
