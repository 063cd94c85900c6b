// Verrou<T>: data behind a mutex that remembers when a holder left by an exception.
// The next taker learns that the data may be half-updated ("poisoned") and decides:
// take over with a log line, or answer its own error text.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace zizuze::plateforme {

template <class T>
class Verrou {
public:
    class Garde {
    public:
        T& operator*() const { return verrou_->valeur_; }
        T* operator->() const { return &verrou_->valeur_; }
        // True when the lock was poisoned at the moment this guard took it.
        bool empoisonne() const { return empoisonne_; }

        Garde(Garde&& autre) noexcept
            : verrou_(std::exchange(autre.verrou_, nullptr)), exceptions_(autre.exceptions_),
              empoisonne_(autre.empoisonne_) {}
        Garde(const Garde&) = delete;
        Garde& operator=(const Garde&) = delete;
        Garde& operator=(Garde&&) = delete;

        ~Garde()
        {
            if (!verrou_)
                return;
            if (std::uncaught_exceptions() > exceptions_)
                verrou_->empoisonne_ = true;
            verrou_->mutex_.unlock();
        }

    private:
        friend class Verrou;
        explicit Garde(Verrou* v)
            : verrou_(v), exceptions_(std::uncaught_exceptions()), empoisonne_(v->empoisonne_) {}
        Verrou* verrou_;
        int exceptions_;
        bool empoisonne_;
    };

    Verrou() = default;
    template <class... A>
    explicit Verrou(std::in_place_t, A&&... args) : valeur_(std::forward<A>(args)...) {}
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

    Garde verrouiller()
    {
        mutex_.lock();
        return Garde(this);
    }

    // Takes the lock; when it is poisoned, calls on_reprise() (for the owner's log line)
    // under the lock, clears the mark, and hands over the data as it was left.
    template <class F>
    Garde reprendre(F&& on_reprise)
    {
        Garde g = verrouiller();
        if (g.empoisonne()) {
            std::forward<F>(on_reprise)();
            empoisonne_ = false;
        }
        return g;
    }

    bool empoisonne() const
    {
        std::lock_guard l(mutex_);
        return empoisonne_;
    }

private:
    mutable std::mutex mutex_;
    bool empoisonne_ = false;
    T valeur_{};
};

} // namespace zizuze::plateforme
