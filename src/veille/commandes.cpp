#include "veille/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "veille/veille.hpp"

namespace zizuze::veille {

void veille_bloquer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto raison = x.argument<std::string>("raison");
        if (!raison)
            return std::unexpected(raison.error());
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        if (!raison_connue(*raison))
            return std::unexpected("raison inconnue : " + *raison);
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto veille = veille_processus();
        auto r = veille->bloquer(fenetre->label(), *raison, *actif, [&] {
            // Only a copy of the label, and no hold on the record, goes to the window.
            std::weak_ptr<Veille> faible = veille;
            fenetre->sur_evenement([faible, label = fenetre->label()](cadre::EvenementFenetre& e) {
                if (e.sorte != cadre::EvenementFenetre::Sorte::detruite)
                    return;
                if (auto v = faible.lock())
                    v->fenetre_detruite(label);
            });
            // Gone before its listener was in place: it gives its reasons back now.
            if (!x.appli().fenetre(fenetre->label()))
                veille->fenetre_detruite(fenetre->label());
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(*r);
    });
}

} // namespace zizuze::veille
