#include "cadre/minuterie.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "cadre/application.hpp"
#include "cadre/runtime.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::cadre {

Minuterie::Minuterie(std::string nom) : etat_(std::make_shared<Etat>())
{
    etat_->nom = std::move(nom);
}

Minuterie::~Minuterie()
{
    decltype(Etat::file) restants;
    {
        std::lock_guard l(etat_->m);
        etat_->arret = true;
        restants = std::move(etat_->file);
        etat_->file.clear();
        etat_->cv.notify_all();
    }
    // Dropped outside the lock: a job may hold what owns this timer.
}

std::expected<void, std::string> Minuterie::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    auto& e = *etat_;
    std::lock_guard l(e.m);
    if (e.arret)
        return std::unexpected(e.nom + " : arrêtée");
    if (!e.vivant) {
        try {
            std::thread([x = etat_] { boucle(x); }).detach();
        } catch (const std::system_error& x) {
            return std::unexpected(e.nom + " : fil non créé : " + x.what());
        }
        e.vivant = true;
    }
    e.file.emplace(std::chrono::steady_clock::now() + delai, std::move(travail));
    e.cv.notify_one();
    return {};
}

void Minuterie::boucle(const std::shared_ptr<Etat>& x)
{
    auto& e = *x;
    plateforme::nommer_fil(e.nom);
    std::unique_lock l(e.m);
    while (!e.arret) {
        if (e.file.empty()) {
            if (!e.cv.wait_for(l, std::chrono::seconds(10), [&] { return !e.file.empty() || e.arret; }))
                break;
            continue;
        }
        const auto echeance = e.file.begin()->first;
        if (std::chrono::steady_clock::now() < echeance) {
            e.cv.wait_until(l, echeance);
            continue;
        }
        auto travail = std::move(e.file.begin()->second);
        e.file.erase(e.file.begin());
        l.unlock();
        executer_tache(e.nom, travail);
        // Dropped before the lock is taken again: the job may hold what owns this timer.
        travail = nullptr;
        l.lock();
    }
    e.vivant = false;
}

std::expected<void, std::string> sur_fil_principal_apres(const Application& appli, std::chrono::milliseconds delai,
                                                         std::function<void()> travail)
{
    // Never destroyed: jobs may be handed over until the process's very end.
    static auto* const minuterie = new Minuterie("cadre-minuterie");
    // Held weakly here: a pending delay alone does not keep the application alive.
    return minuterie->apres(delai, [n = std::weak_ptr<detail::Noyau>(appli.noyau()), t = std::move(travail)]() mutable {
        if (auto noyau = n.lock())
            Application(std::move(noyau)).sur_fil_principal(std::move(t));
    });
}

} // namespace zizuze::cadre
