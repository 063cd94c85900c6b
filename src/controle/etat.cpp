#include "controle/etat.hpp"

#include <thread>

#include <fmt/format.h>

#include "coquille/fils/canal.hpp"

#include <utility>

namespace zizuze::controle {

namespace {
std::mutex verrou_fin_portail;
std::optional<std::string> fin_portail;
} // namespace

void poser_fin_portail(std::string cause)
{
    std::lock_guard l(verrou_fin_portail);
    if (!fin_portail)
        fin_portail = std::move(cause);
}

std::optional<std::string> prendre_fin_portail()
{
    std::lock_guard l(verrou_fin_portail);
    return std::exchange(fin_portail, std::nullopt);
}

std::string texte_rect(const Rect& r)
{
    return fmt::format("Rect {{ x: {}, y: {}, l: {}, h: {} }}", r.x, r.y, r.l, r.h);
}

namespace {
std::mutex debut_m;
std::optional<Monotone::time_point> debut;

std::mutex protegee_m;
std::optional<ZoneProtegee> protegee;
} // namespace

void poser_debut_controle(Monotone::time_point t)
{
    std::lock_guard l(debut_m);
    debut = t;
}

std::optional<Monotone::time_point> prendre_debut_controle()
{
    std::lock_guard l(debut_m);
    return std::exchange(debut, std::nullopt);
}

void poser_zone_protegee(const Rect& r, double echelle)
{
    std::lock_guard l(protegee_m);
    protegee = ZoneProtegee{r.x, r.y, r.l, r.h, echelle};
}

void effacer_zone_protegee()
{
    std::lock_guard l(protegee_m);
    protegee.reset();
}

std::optional<ZoneProtegee> zone_protegee()
{
    std::lock_guard l(protegee_m);
    return protegee;
}

void aviser_controle(AvisControle avis)
{
    // The channel and its worker come together with the first notice; nothing here waits
    // for the worker, and nothing of the session depends on what it does.
    static coquille::Emetteur<AvisControle> emetteur = [] {
        auto [e, r] = coquille::canal<AvisControle>();
        try {
            std::thread([r = std::move(r)]() mutable {
                while (r.recevoir()) {
                }
            }).detach();
        } catch (const std::system_error&) {
        }
        return std::move(e);
    }();
    static std::mutex m;
    std::lock_guard l(m);
    emetteur.envoyer(avis);
}

} // namespace zizuze::controle
