#include "vitre/commandes.hpp"

#include "coquille/fenetres_reservees.hpp"
#include "vitre/vitre.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::vitre {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

void vitre_ouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto cible = x.argument<json>("cible");
        if (!cible)
            return std::unexpected(cible.error());
        auto textes = x.argument<json>("textes");
        if (!textes)
            return std::unexpected(textes.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        return cadre::ReponseIpc::json(vitre::vitre_ouvrir(x.appli(), *cible, *textes));
    });
}

void vitre_dessiner(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto message = x.argument<json>("message");
        if (!message)
            return std::unexpected(message.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        if (auto r = vitre::vitre_dessiner(x.appli(), *message); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void vitre_vivant(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        return cadre::ReponseIpc::json(vitre::vitre_vivant(x.appli()));
    });
}

void vitre_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        vitre_tout_fermer(x.appli());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void vitre_bandeau_action(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto action = x.argument<std::string>("action");
        if (!action)
            return std::unexpected(action.error());
        if (x.requete().fenetre != "vitre-bandeau")
            return std::unexpected(std::string("réservé au bandeau de la vitre"));
        if (auto r = vitre::vitre_bandeau_action(x.appli(), *action); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::vitre
