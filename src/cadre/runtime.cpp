#include "cadre/runtime.hpp"

#include <chrono>
#include <thread>

#include "plateforme/fil.hpp"

namespace zizuze::cadre {

Reserve::Reserve(std::string nom, std::size_t max_fils) : nom_(std::move(nom)), max_(max_fils) {}

Reserve::~Reserve()
{
    std::unique_lock l(m_);
    arret_ = true;
    cv_.notify_all();
    fin_.wait(l, [&] { return fils_ == 0; });
}

void Reserve::lancer(std::function<void()> travail)
{
    std::unique_lock l(m_);
    file_.push_back(std::move(travail));
    if (libres_ == 0 && fils_ < max_) {
        ++fils_;
        std::thread([this] { boucle(); }).detach();
    } else {
        cv_.notify_one();
    }
}

void Reserve::boucle()
{
    plateforme::nommer_fil(nom_);
    std::unique_lock l(m_);
    for (;;) {
        ++libres_;
        bool reveil = cv_.wait_for(l, std::chrono::seconds(10), [&] { return !file_.empty() || arret_; });
        --libres_;
        if (!reveil || file_.empty())
            break;
        auto travail = std::move(file_.front());
        file_.pop_front();
        l.unlock();
        try {
            travail();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s : tâche interrompue : %s\n", nom_.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s : tâche interrompue\n", nom_.c_str());
        }
        travail = nullptr;
        l.lock();
    }
    --fils_;
    fin_.notify_all();
}

Runtime::Runtime() : bloquants_("cadre-bloquant", 512), taches_("cadre-tache", 256) {}

} // namespace zizuze::cadre
