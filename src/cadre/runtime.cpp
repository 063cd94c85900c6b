#include "cadre/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "plateforme/fil.hpp"

namespace zizuze::cadre {

Reserve::Reserve(std::string nom, std::size_t max_fils) : etat_(std::make_shared<Etat>())
{
    etat_->nom = std::move(nom);
    etat_->max = max_fils;
}

Reserve::~Reserve()
{
    std::lock_guard l(etat_->m);
    etat_->arret = true;
    etat_->cv.notify_all();
}

void Reserve::lancer(std::function<void()> travail)
{
    std::lock_guard l(etat_->m);
    etat_->file.push_back(std::move(travail));
    // An idle thread counts as idle until it has taken its job, so every queued job beyond
    // the idle threads gets a thread of its own: a job never waits behind another one that
    // may be waiting for it.
    if (etat_->file.size() > etat_->libres && etat_->fils < etat_->max) {
        ++etat_->fils;
        try {
            std::thread([e = etat_] { boucle(e); }).detach();
            return;
        } catch (const std::system_error& x) {
            --etat_->fils;
            if (etat_->fils == 0) {
                // Nothing would ever run it: the caller learns it now.
                etat_->file.pop_back();
                throw;
            }
            std::fprintf(stderr, "%s : fil non créé, la tâche attend son tour : %s\n", etat_->nom.c_str(), x.what());
        }
    }
    etat_->cv.notify_one();
}

void Reserve::boucle(std::shared_ptr<Etat> e)
{
    plateforme::nommer_fil(e->nom);
    std::unique_lock l(e->m);
    for (;;) {
        ++e->libres;
        bool reveil = e->cv.wait_for(l, std::chrono::seconds(10), [&] { return !e->file.empty() || e->arret; });
        --e->libres;
        if (!reveil || e->file.empty())
            break;
        auto travail = std::move(e->file.front());
        e->file.pop_front();
        l.unlock();
        try {
            travail();
        } catch (const std::exception& x) {
            std::fprintf(stderr, "%s : tâche interrompue : %s\n", e->nom.c_str(), x.what());
        } catch (...) {
            std::fprintf(stderr, "%s : tâche interrompue\n", e->nom.c_str());
        }
        travail = nullptr;
        l.lock();
    }
    --e->fils;
}

Runtime::Runtime() : bloquants_("cadre-bloquant", 512), taches_("cadre-tache", 256) {}

} // namespace zizuze::cadre
