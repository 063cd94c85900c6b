// The asynchronous runtime: a pool for command tasks and a separate blocking pool for the
// work they wait on (dialogs, disk walks, child processes, downloads). Both grow on demand
// and let idle threads go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace zizuze::cadre {

class Reserve {
public:
    Reserve(std::string nom, std::size_t max_fils);
    // Queued work still runs; the threads end once the queue is empty. Nothing waits, so
    // the last owner may let go from one of the pool's own threads.
    ~Reserve();
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    void lancer(std::function<void()> travail);

private:
    struct Etat {
        std::string nom;
        std::size_t max;
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> file;
        std::size_t fils = 0, libres = 0;
        bool arret = false;
    };
    static void boucle(std::shared_ptr<Etat> e);
    std::shared_ptr<Etat> etat_;
};

class Runtime {
public:
    Runtime();

    // Spawns a task; nothing waits for it.
    void lancer(std::function<void()> tache) { taches_.lancer(std::move(tache)); }

    // Runs f in the blocking pool; the caller awaits the future.
    template <class F>
    auto bloquant(F f) -> std::future<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto p = std::make_shared<std::packaged_task<R()>>(std::move(f));
        auto futur = p->get_future();
        bloquants_.lancer([p] { (*p)(); });
        return futur;
    }

private:
    Reserve bloquants_; // destroyed last: tasks may still hand it work
    Reserve taches_;
};

} // namespace zizuze::cadre
