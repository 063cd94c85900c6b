#include "demarrage/commandes.hpp"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/url.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/site.hpp"
#include "coquille/texte.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/principale.hpp"
#include "documents/messagerie.hpp"
#include "maj/commandes.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::demarrage {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

} // namespace

void maj_telecharger(cadre::Appel& appel)
{
    maj::maj_telecharger(appel);
}

void maj_regler_auto(cadre::Appel& appel)
{
    maj::maj_regler_auto(appel);
}

void messagerie_rouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (auto r = coquille::exiger_document_a_part(fenetre->label()); !r)
            return std::unexpected(r.error());
        documents::rouvrir_principale(x.appli());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::demarrage
