// The asynchronous runtime: a pool for command tasks and a separate blocking pool for the
// work they wait on (dialogs, disk walks, child processes, downloads). Both grow on demand
// and let idle threads go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zizuze::cadre {

// Runs one job of a worker thread (a pool's, a timer's): an exception it lets out is told on
// the error stream with the thread's name, and the thread goes on.
void executer_tache(const std::string& nom, const std::function<void()>& travail);

// Threads kept between jobs: started on demand up to a cap, gone after 10 s idle.
class Reserve {
public:
    // How the pool ends. `detachee`: queued work still runs and the threads end once the
    // queue is empty; nothing waits, so the last owner may let go from one of the pool's
    // own threads. `jointe`: every thread is joined at `arreter` (or at destruction, 10 s
    // bound), so that none outlives its owner.
    enum class Fin { detachee, jointe };

    Reserve(std::string nom, std::size_t max_fils, Fin fin = Fin::detachee);
    ~Reserve();
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // Runs `travail` on an idle thread, or a new one below the cap, or queues it. Throws
    // std::system_error when no thread exists and none can be started.
    void lancer(std::function<void()> travail);

    // `jointe` pools: lets the queued work run and joins every thread within `delai`; the
    // ones still running then are left to end alone (logged). Only the first call waits.
    void arreter(std::chrono::milliseconds delai);

private:
    // Shared with the threads: one left running past a stop's bound still finds it.
    struct Etat {
        std::string nom;
        std::size_t max = 0;
        Fin fin = Fin::detachee;
        std::mutex m;
        std::condition_variable cv;     // work or stop, for the idle threads
        std::condition_variable fin_cv; // a thread ended, for the stop (jointe)
        std::deque<std::function<void()>> file;
        std::vector<std::thread> fils;       // jointe: the threads not yet joined
        std::vector<std::thread::id> partis; // jointe: returned from their body, not yet joined
        std::size_t vivants = 0, libres = 0;
        bool arret = false;
    };
    static void boucle(const std::shared_ptr<Etat>& e);
    // Takes the threads that have returned out of the list, to be joined without the lock.
    static std::vector<std::thread> retirer_partis(Etat& e);
    std::shared_ptr<Etat> etat_;
};

class Runtime {
public:
    Runtime();

    // Spawns a task; nothing waits for it.
    void lancer(std::function<void()> tache) { taches_.lancer(std::move(tache)); }

    // Runs f in the blocking pool; the caller awaits the future (f's exception comes out of it).
    // A promise rather than a packaged_task: GCC 12 at -O2 takes the task's result setter for
    // freeing a stack object when R is an expected holding a vector (false -Wfree-nonheap-object).
    template <class F>
    auto bloquant(F f) -> std::future<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto promesse = std::make_shared<std::promise<R>>();
        auto futur = promesse->get_future();
        bloquants_.lancer([promesse, tache = std::make_shared<F>(std::move(f))] {
            try {
                if constexpr (std::is_void_v<R>) {
                    (*tache)();
                    promesse->set_value();
                } else {
                    promesse->set_value((*tache)());
                }
            } catch (...) {
                promesse->set_exception(std::current_exception());
            }
        });
        return futur;
    }

private:
    Reserve bloquants_; // destroyed last: tasks may still hand it work
    Reserve taches_;
};

} // namespace zizuze::cadre
