#include "demarrage_auto/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "demarrage_auto/demarrage_auto.hpp"

namespace zizuze::demarrage_auto {

namespace {
using Resultat = std::expected<cadre::ReponseIpc, std::string>;
}

void demarrage_auto_regler(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        // A failed registration leaves the recorded choice as it was.
        if (auto r = demarrage_auto_appliquer(x.appli(), *actif); !r)
            return std::unexpected(r.error());
        if (auto r = ecrire_demarrage_auto(*actif); !r)
            return std::unexpected(r.error());
        auto inscrit = demarrage_auto_inscrit(x.appli());
        if (!inscrit)
            return std::unexpected(inscrit.error());
        return cadre::ReponseIpc::json(*inscrit);
    });
}

void demarrage_auto_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        auto inscrit = demarrage_auto_inscrit(x.appli());
        if (!inscrit)
            return std::unexpected(inscrit.error());
        return cadre::ReponseIpc::json(*inscrit);
    });
}

} // namespace zizuze::demarrage_auto
