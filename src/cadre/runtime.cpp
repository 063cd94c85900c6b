#include "cadre/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "plateforme/fil.hpp"

namespace zizuze::cadre {

void executer_tache(const std::string& nom, const std::function<void()>& travail)
{
    try {
        travail();
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s : tâche interrompue : %s\n", nom.c_str(), ex.what());
    } catch (...) {
        std::fprintf(stderr, "%s : tâche interrompue\n", nom.c_str());
    }
}

Reserve::Reserve(std::string nom, std::size_t max_fils, Fin fin) : etat_(std::make_shared<Etat>())
{
    etat_->nom = std::move(nom);
    etat_->max = max_fils;
    etat_->fin = fin;
}

Reserve::~Reserve()
{
    if (etat_->fin == Fin::jointe) {
        arreter(std::chrono::seconds(10));
        return;
    }
    std::lock_guard l(etat_->m);
    etat_->arret = true;
    etat_->cv.notify_all();
}

std::vector<std::thread> Reserve::retirer_partis(Etat& e)
{
    std::vector<std::thread> partis;
    for (const auto id : e.partis) {
        const auto it = std::find_if(e.fils.begin(), e.fils.end(), [id](const std::thread& t) { return t.get_id() == id; });
        if (it != e.fils.end()) {
            partis.push_back(std::move(*it));
            e.fils.erase(it);
        }
    }
    e.partis.clear();
    return partis;
}

void Reserve::lancer(std::function<void()> travail)
{
    auto& e = *etat_;
    std::vector<std::thread> partis;
    {
        std::lock_guard l(e.m);
        partis = retirer_partis(e);
        e.file.push_back(std::move(travail));
        // An idle thread counts as idle until it has taken its job, so every queued job
        // beyond the idle threads gets a thread of its own: a job never waits behind
        // another one that may be waiting for it.
        bool lance = false;
        if (e.file.size() > e.libres && e.vivants < e.max) {
            try {
                std::thread t([x = etat_] { boucle(x); });
                if (e.fin == Fin::jointe)
                    e.fils.push_back(std::move(t));
                else
                    t.detach();
                ++e.vivants;
                lance = true;
            } catch (const std::system_error& x) {
                if (e.vivants == 0) {
                    e.file.pop_back(); // nothing would ever run it: the caller learns it now
                    for (auto& t : partis)
                        t.detach();
                    throw;
                }
                std::fprintf(stderr, "%s : fil non créé, la tâche attend son tour : %s\n", e.nom.c_str(), x.what());
            }
        }
        if (!lance)
            e.cv.notify_one();
    }
    for (auto& t : partis)
        t.join(); // they have returned from their body: only their exit is left
}

void Reserve::boucle(const std::shared_ptr<Etat>& x)
{
    auto& e = *x;
    plateforme::nommer_fil(e.nom);
    std::unique_lock l(e.m);
    for (;;) {
        ++e.libres;
        const bool reveil = e.cv.wait_for(l, std::chrono::seconds(10), [&] { return !e.file.empty() || e.arret; });
        --e.libres;
        if (!reveil || e.file.empty())
            break;
        auto travail = std::move(e.file.front());
        e.file.pop_front();
        l.unlock();
        executer_tache(e.nom, travail);
        travail = nullptr;
        l.lock();
    }
    --e.vivants;
    if (e.fin == Fin::jointe) {
        e.partis.push_back(std::this_thread::get_id());
        e.fin_cv.notify_all();
    }
}

void Reserve::arreter(std::chrono::milliseconds delai)
{
    auto& e = *etat_;
    std::vector<std::thread> finis, restants;
    {
        std::unique_lock l(e.m);
        const bool deja = e.arret; // a second stop (the destructor's) has nothing left to join
        e.arret = true;
        e.cv.notify_all();
        if (e.fin != Fin::jointe || deja)
            return;
        e.fin_cv.wait_for(l, delai, [&] { return e.vivants == 0; });
        finis = retirer_partis(e);
        restants = std::move(e.fils);
        e.fils.clear();
    }
    for (auto& t : finis)
        t.join();
    if (!restants.empty())
        std::fprintf(stderr, "%s : %zu fil(s) encore en cours à l'arrêt\n", e.nom.c_str(), restants.size());
    for (auto& t : restants)
        t.detach();
}

Runtime::Runtime() : bloquants_("cadre-bloquant", 512), taches_("cadre-tache", 256) {}

} // namespace zizuze::cadre
