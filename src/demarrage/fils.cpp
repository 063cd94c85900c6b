#include "demarrage/fils.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include "coquille/canal.hpp"
#include "demarrage/ouverture.hpp"

namespace zizuze::demarrage {

namespace {

void fil_liberation(coquille::Recepteur<std::any> recepteur)
{
    while (auto valeur = recepteur.recevoir())
        valeur->reset();
}

} // namespace

void remettre_pour_liberation(std::any valeur)
{
    static std::mutex verrou;
    static std::optional<coquille::Emetteur<std::any>> emetteur;
    std::lock_guard g(verrou);
    if (!emetteur) {
        auto [e, r] = coquille::canal<std::any>();
        auto recepteur = std::make_shared<coquille::Recepteur<std::any>>(std::move(r));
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
