// One pairing confirmation on screen at a time, and only a few a minute: a page that relays
// requests in a loop must not bury the user under dialogs.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "mon_pc/erreurs.hpp"

namespace zizuze::mon_pc {

inline constexpr std::size_t CONFIRMATIONS_PAR_MINUTE = 3;

class GuichetAppairage {
public:
    using Horloge = std::chrono::steady_clock;

    // Held while the confirmation is shown; the counter opens again when it goes.
    class Tour {
    public:
        explicit Tour(GuichetAppairage& g) : g_(&g) {}
        Tour(Tour&& autre) noexcept : g_(std::exchange(autre.g_, nullptr)) {}
        Tour& operator=(Tour&&) = delete;
        ~Tour();

    private:
        GuichetAppairage* g_;
    };

    // A turn, or `appairage_en_cours` while one is shown, or `appairages_frequents` past the
    // minute's allowance.
    ResultatMonPc<Tour> entrer(Horloge::time_point maintenant = Horloge::now());

private:
    std::mutex m_;
    bool occupe_ = false;
    std::deque<Horloge::time_point> recents_;
};

} // namespace zizuze::mon_pc
