#include "coquille/fils/fenetres_differees.hpp"

#include "plateforme/fil.hpp"

#include <thread>

namespace zizuze::coquille {

void dormir_vraiment(std::chrono::milliseconds duree) { std::this_thread::sleep_for(duree); }

void fil_jeu_reduire(std::shared_ptr<FenetreJeu> fenetre, Dormir dormir)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 40; ++i) {
        dormir(50ms);
        auto plein = fenetre->est_plein_ecran();
        if (!plein || !*plein)
            break;
    }
    for (int i = 0; i < 10; ++i) {
        dormir(400ms);
        (void)fenetre->minimiser();
        dormir(150ms);
        auto reduite = fenetre->est_minimise();
        if (!reduite || *reduite)
            break;
    }
    fenetre.reset();
}

std::expected<void, std::string> lancer_fil_jeu_reduire(std::shared_ptr<FenetreJeu> fenetre)
{
    auto fil = plateforme::Fil::lancer("jeu-reduire", [fenetre = std::move(fenetre)]() mutable {
        fil_jeu_reduire(std::move(fenetre));
    });
    if (!fil)
        return std::unexpected(fil.error());
    fil->detacher();
    return {};
}

void fil_detruire_fenetre(std::function<std::expected<void, std::string>()> detruire,
                          std::chrono::milliseconds delai, Dormir dormir)
{
    dormir(delai);
    (void)detruire();
}

void fil_quitter(const std::function<void()>& maj_quitter_ou_installer) { maj_quitter_ou_installer(); }

} // namespace zizuze::coquille
