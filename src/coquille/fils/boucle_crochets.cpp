#include "coquille/fils/boucle_crochets.hpp"

#include "coquille/dossiers_appli.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zizuze::coquille {

namespace {
// Callers share the loop: it outlives its thread for as long as one of them holds it.
std::mutex emplacement_m;
std::shared_ptr<BoucleCrochets> emplacement;

std::shared_ptr<BoucleCrochets> lire_emplacement()
{
    std::lock_guard l(emplacement_m);
    return emplacement;
}
} // namespace

void fil_boucle_crochets(const std::function<std::shared_ptr<BoucleCrochets>()>& fabrique, std::stop_token arret)
{
    using namespace std::chrono_literals;
    std::shared_ptr<BoucleCrochets> boucle = fabrique();
    if (!boucle)
        return;
    {
        std::lock_guard l(emplacement_m);
        emplacement = boucle;
    }
    std::stop_callback rappel(arret, [&] { boucle->arreter(); });
    std::mutex m;
    std::condition_variable_any attente;
    while (!arret.stop_requested()) {
        if (boucle->tourner(std::chrono::seconds(1000000000)) == BoucleCrochets::Fin::SansSource) {
            std::unique_lock l(m);
            attente.wait_for(l, arret, 200ms, [] { return false; });
        }
    }
    std::lock_guard l(emplacement_m);
    if (emplacement == boucle)
        emplacement.reset();
}

std::shared_ptr<BoucleCrochets> boucle_crochets_publiee() { return lire_emplacement(); }

std::shared_ptr<BoucleCrochets> attendre_boucle_crochets()
{
    for (int i = 0; i < 100; ++i) {
        if (auto b = lire_emplacement())
            return b;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (auto b = lire_emplacement())
        return b;
    journal_diagnostic("X11 : boucle des crochets d'entrée indisponible");
    return nullptr;
}

void lancer_fil_boucle_crochets(std::function<std::shared_ptr<BoucleCrochets>()> fabrique)
{
    static std::once_flag une_fois;
    std::call_once(une_fois, [&] {
        try {
            std::thread([fabrique = std::move(fabrique)] { fil_boucle_crochets(fabrique); }).detach();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "contrôle : boucle des crochets non lancée : %s\n", e.what());
        }
    });
}

} // namespace zizuze::coquille
