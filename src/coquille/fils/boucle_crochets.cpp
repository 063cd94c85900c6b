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
std::condition_variable emplacement_change;
std::shared_ptr<BoucleCrochets> emplacement;
bool fil_en_cours = false;   // a thread was started and has not given up
bool fabrique_echouee = false; // the last thread could not build its loop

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
    {
        std::lock_guard l(emplacement_m);
        if (boucle)
            emplacement = boucle;
        else
            fil_en_cours = false;
        fabrique_echouee = !boucle;
    }
    emplacement_change.notify_all();
    if (!boucle)
        return;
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
    fil_en_cours = false;
    if (emplacement == boucle)
        emplacement.reset();
}

std::shared_ptr<BoucleCrochets> boucle_crochets_publiee() { return lire_emplacement(); }

std::expected<std::shared_ptr<BoucleCrochets>, std::string>
attendre_boucle_crochets(std::chrono::steady_clock::time_point limite)
{
    std::string raison;
    {
        std::unique_lock l(emplacement_m);
        emplacement_change.wait_until(l, limite, [] { return emplacement || fabrique_echouee; });
        if (emplacement)
            return emplacement;
        raison = fabrique_echouee ? "affichage injoignable pour les crochets" : "boucle des crochets pas prête à temps";
    }
    journal_diagnostic("X11 : boucle des crochets d'entrée indisponible");
    return std::unexpected(std::move(raison));
}

void lancer_fil_boucle_crochets(std::function<std::shared_ptr<BoucleCrochets>()> fabrique)
{
    {
        std::lock_guard l(emplacement_m);
        if (fil_en_cours || emplacement)
            return;
        fil_en_cours = true;
        fabrique_echouee = false;
    }
    try {
        std::thread([fabrique = std::move(fabrique)] { fil_boucle_crochets(fabrique); }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "contrôle : boucle des crochets non lancée : %s\n", e.what());
        {
            std::lock_guard l(emplacement_m);
            fil_en_cours = false;
            fabrique_echouee = true;
        }
        emplacement_change.notify_all();
    }
}

} // namespace zizuze::coquille
