// Delayed work without a thread of its own: one timer thread for every delayed job, which
// hands each job over once its time has come.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zizuze::cadre {

class Application;

// Its thread starts on demand and goes after 10 s without any job; a job runs on it, so a
// job only hands work over (to the main thread, to a pool). Jobs still waiting when the timer
// goes are dropped.
class Minuterie {
public:
    explicit Minuterie(std::string nom);
    ~Minuterie();
    Minuterie(const Minuterie&) = delete;
    Minuterie& operator=(const Minuterie&) = delete;

    // Fails only when no thread exists and none can be started (the job is dropped).
    std::expected<void, std::string> apres(std::chrono::milliseconds delai, std::function<void()> travail);

private:
    struct Etat {
        std::string nom;
        std::mutex m;
        std::condition_variable cv;
        std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> file;
        bool vivant = false, arret = false;
    };
    static void boucle(const std::shared_ptr<Etat>& e);
    std::shared_ptr<Etat> etat_;
};

// Runs travail on the main thread once the delay has passed (the process's timer); the work
// is dropped when the application's loop has ended by then.
std::expected<void, std::string> sur_fil_principal_apres(const Application& appli, std::chrono::milliseconds delai,
                                                         std::function<void()> travail);

} // namespace zizuze::cadre
