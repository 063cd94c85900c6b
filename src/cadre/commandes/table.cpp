#include "cadre/commandes/aiguilleur.hpp"

#include "cadre/appli/commandes_coquille.hpp"
#include "demarrage/commandes.hpp"
#include "demarrage/documents_locaux.hpp"

namespace zizuze::commandes {

namespace {

using cadre::Mode;

// One row per command whose handler exists; kept in name order.
constexpr cadre::LigneCommande TABLE[] = {
    {"enregistrer_document_local", Mode::asynchrone, demarrage::enregistrer_document_local},
    {"fenetre_protegee", Mode::synchrone, appli::fenetre_protegee},
    {"fenetre_theme", Mode::synchrone, appli::fenetre_theme},
    {"maj_etat", Mode::synchrone, appli::maj_etat},
    {"maj_regler_auto", Mode::synchrone, demarrage::maj_regler_auto},
    {"maj_sonnerie", Mode::synchrone, appli::maj_sonnerie},
    {"maj_telecharger", Mode::synchrone, demarrage::maj_telecharger},
    {"messagerie_etat", Mode::synchrone, appli::messagerie_etat},
    {"messagerie_rouvrir", Mode::synchrone, demarrage::messagerie_rouvrir},
    {"ouvrir_document_local", Mode::asynchrone, demarrage::ouvrir_document_local},
    {"prendre_document_ouvert", Mode::synchrone, appli::prendre_document_ouvert},
    {"question_contenu", Mode::synchrone, appli::question_contenu},
    {"version_pelto", Mode::synchrone, appli::version_pelto},
};

} // namespace

bool aiguilleur_commandes(cadre::Appel&& appel)
{
    return cadre::aiguiller(TABLE, std::move(appel));
}

std::span<const cadre::LigneCommande> table_commandes()
{
    return TABLE;
}

} // namespace zizuze::commandes
