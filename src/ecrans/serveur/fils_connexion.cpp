#include "ecrans/serveur/fils_connexion.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "plateforme/fil.hpp"

namespace zizuze::ecrans {

FilsConnexion::FilsConnexion(std::string nom, std::size_t max_fils) : etat_(std::make_shared<Etat>())
{
    etat_->nom = std::move(nom);
    etat_->max = max_fils;
}

FilsConnexion::~FilsConnexion()
{
    arreter(std::chrono::seconds(10));
}

std::vector<std::thread> FilsConnexion::retirer_partis(Etat& e)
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

void FilsConnexion::lancer(std::function<void()> travail)
{
    auto& e = *etat_;
    std::vector<std::thread> partis;
    {
        std::lock_guard l(e.m);
        partis = retirer_partis(e);
        e.file.push_back(std::move(travail));
        // A job beyond the idle threads gets a thread of its own while the cap allows.
        bool lance = false;
        if (e.file.size() > e.libres && e.vivants < e.max) {
            try {
                e.fils.emplace_back([x = etat_] { boucle(x); });
                ++e.vivants;
                lance = true;
            } catch (const std::system_error&) {
                if (e.vivants == 0) {
                    e.file.pop_back(); // nothing would ever run it: the caller learns it now
                    for (auto& t : partis)
                        t.detach();
                    throw;
                }
            }
        }
        if (!lance)
            e.cv.notify_one();
    }
    for (auto& t : partis)
        t.join(); // they have returned from their body: only their exit is left
}

void FilsConnexion::boucle(const std::shared_ptr<Etat>& x)
{
    auto& e = *x;
    plateforme::nommer_fil(e.nom);
    std::unique_lock l(e.m);
    while (true) {
        ++e.libres;
        const bool reveil = e.cv.wait_for(l, std::chrono::seconds(10), [&] { return !e.file.empty() || e.arret; });
        --e.libres;
        if (!reveil || e.file.empty())
            break;
        auto travail = std::move(e.file.front());
        e.file.pop_front();
        l.unlock();
        try {
            travail();
        } catch (const std::exception& ex) {
            fmt::print(stderr, "{} : tâche interrompue : {}\n", e.nom, ex.what());
        } catch (...) {
            fmt::print(stderr, "{} : tâche interrompue\n", e.nom);
        }
        travail = nullptr;
        l.lock();
    }
    --e.vivants;
    e.partis.push_back(std::this_thread::get_id());
    e.fin_cv.notify_all();
}

void FilsConnexion::arreter(std::chrono::milliseconds delai)
{
    auto& e = *etat_;
    std::vector<std::thread> finis, restants;
    {
        std::unique_lock l(e.m);
        e.arret = true;
        e.cv.notify_all();
        e.fin_cv.wait_for(l, delai, [&] { return e.vivants == 0; });
        finis = retirer_partis(e);
        restants = std::move(e.fils);
        e.fils.clear();
    }
    for (auto& t : finis)
        t.join();
    if (!restants.empty())
        fmt::print(stderr, "{} : {} connexion(s) encore en cours à l'arrêt\n", e.nom, restants.size());
    for (auto& t : restants)
        t.detach();
}

} // namespace zizuze::ecrans
