// The connection threads of one running server: kept between connections, and all of them
// ended and joined when the server stops, so that none outlives it (nor the TLS library's
// clean-up at the process's exit).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zizuze::ecrans {

class FilsConnexion {
public:
    FilsConnexion(std::string nom, std::size_t max_fils);
    // Stops with a 10 s bound when `arreter` was not called.
    ~FilsConnexion();
    FilsConnexion(const FilsConnexion&) = delete;
    FilsConnexion& operator=(const FilsConnexion&) = delete;

    // Runs `travail` on an idle thread, or a new one below the cap, or queues it. Throws
    // std::system_error when no thread exists and none can be started.
    void lancer(std::function<void()> travail);

    // Lets the queued work run and joins every thread within `delai`; the ones still
    // running then are left to end alone (logged).
    void arreter(std::chrono::milliseconds delai);

private:
    // Shared with the threads: one left running past the stop's bound still finds it.
    struct Etat {
        std::string nom;
        std::size_t max = 0;
        std::mutex m;
        std::condition_variable cv;     // work or stop, for the idle threads
        std::condition_variable fin_cv; // a thread ended, for the stop
        std::deque<std::function<void()>> file;
        std::vector<std::thread> fils;
        std::vector<std::thread::id> partis; // returned from their body, not yet joined
        std::size_t vivants = 0, libres = 0;
        bool arret = false;
    };
    static void boucle(const std::shared_ptr<Etat>& e);
    // Takes the threads that have returned out of the list, to be joined without the lock.
    static std::vector<std::thread> retirer_partis(Etat& e);
    std::shared_ptr<Etat> etat_;
};

} // namespace zizuze::ecrans
