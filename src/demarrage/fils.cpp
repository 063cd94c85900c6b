#include "demarrage/fils.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include "coquille/fils/canal.hpp"
#include "demarrage/ouverture.hpp"

namespace zizuze::demarrage {

namespace {

void fil_liberation(coquille::Recepteur<ValeurALiberer> recepteur)
{
    // Each value is destroyed at the end of its turn, before the next is taken.
    while (auto valeur = recepteur.recevoir())
        valeur.reset();
}

} // namespace

void remettre_pour_liberation(ValeurALiberer valeur)
{
    static std::mutex verrou;
    static std::optional<coquille::Emetteur<ValeurALiberer>> emetteur;
    std::lock_guard g(verrou);
    if (!emetteur) {
        auto [e, r] = coquille::canal<ValeurALiberer>();
        auto recepteur = std::make_shared<coquille::Recepteur<ValeurALiberer>>(std::move(r));
        lancer_fil_ou_arreter([recepteur] { fil_liberation(std::move(*recepteur)); });
        emetteur = std::move(e);
    }
    emetteur->envoyer(std::move(valeur));
}

void fil_fermer_fenetre(cadre::Fenetre fenetre)
{
    try {
        std::thread([f = std::move(fenetre)] { (void)f.fermer(); }).detach();
    } catch (const std::system_error&) {
    }
}

} // namespace zizuze::demarrage
