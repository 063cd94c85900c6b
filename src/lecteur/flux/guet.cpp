#include "lecteur/flux/guet.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zizuze::lecteur {

namespace {

// Instances without a watch, kept for the next waits: as many as waits ran side by side
// lately, up to a few (one more is closed, paying the kernel's wait).
constexpr std::size_t INSTANCES_GARDEES = 4;

struct Reserve {
    std::mutex m;
    std::vector<int> libres;
};

Reserve& reserve()
{
    static auto* r = new Reserve(); // never destroyed: waits may end while the program ends
    return *r;
}

// Reads what is queued: the events of a watch dropped before, or an old change.
void vider(int fd)
{
    alignas(inotify_event) char tampon[4096];
    while (::read(fd, tampon, sizeof tampon) > 0) {
    }
}

int prendre_instance()
{
    auto& r = reserve();
    {
        std::lock_guard l(r.m);
        if (!r.libres.empty()) {
            const int fd = r.libres.back();
            r.libres.pop_back();
            return fd;
        }
    }
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

void rendre_instance(int fd)
{
    // What a watch dropped at that moment still queues ends a later wait early once, which
    // only makes its caller look at its folder again.
    vider(fd);
    auto& r = reserve();
    {
        std::lock_guard l(r.m);
        if (r.libres.size() < INSTANCES_GARDEES) {
            r.libres.push_back(fd);
            return;
        }
    }
    ::close(fd);
}

} // namespace

GuetDossier::GuetDossier(std::filesystem::path dossier) : dossier_(std::move(dossier))
{
    guetter();
}

void GuetDossier::guetter()
{
    if (inotify_ < 0) {
        inotify_ = prendre_instance();
        if (inotify_ < 0) {
            guette_ = false;
            return;
        }
        vider(inotify_);
    }
    // A segment appears (created, or renamed into place by the HLS muxer) or is finished.
    veille_ = ::inotify_add_watch(inotify_, dossier_.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    guette_ = veille_ >= 0;
}

GuetDossier::~GuetDossier()
{
    if (pidfd_ >= 0)
        ::close(pidfd_);
    if (inotify_ < 0)
        return;
    // A watch left on the instance would wake the next wait for this folder's files.
    if (veille_ >= 0 && ::inotify_rm_watch(inotify_, veille_) != 0 && errno != EINVAL) {
        ::close(inotify_);
        return;
    }
    rendre_instance(inotify_);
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
    const int fd = guette_ ? inotify_ : -1;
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
    if (p[0].revents != 0)
        vider(fd);
    return true;
}

} // namespace zizuze::lecteur
