// The inotify instance of a watch, had when it can be. The per-user limit of instances may
// be reached when a watch starts and raised later: a watch keeps this, asks again at each of
// its retries, and leaves the descriptor out of its poll until then.
#pragma once

#include <atomic>
#include <expected>
#include <mutex>

namespace zizuze::plateforme {

class InstanceInotify {
public:
    InstanceInotify() = default;
    ~InstanceInotify();
    InstanceInotify(const InstanceInotify&) = delete;
    InstanceInotify& operator=(const InstanceInotify&) = delete;

    // The descriptor (non-blocking, closed on exec), asking the kernel for one while there is
    // none; the errno of its refusal otherwise.
    std::expected<int, int> obtenir();
    // The descriptor, or -1 while none could be had (poll leaves a negative one out).
    int descripteur() const { return fd_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<int> fd_{-1};
};

} // namespace zizuze::plateforme
