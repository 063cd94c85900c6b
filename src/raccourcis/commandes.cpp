#include "raccourcis/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/ipc.hpp"
#include "raccourcis/raccourcis.hpp"

namespace zizuze::raccourcis {

void raccourci_possible(cadre::Appel& appel)
{
    appel.reponse.valeur(false);
}

void raccourci_creer(cadre::Appel& appel)
{
    const auto& entetes = appel.requete.entetes;
    // A header with a byte outside printable ASCII counts as absent.
    auto cible = coquille::entete_texte(entetes, "x-zizuze-cible").value_or("");
    if (!raccourci_chercher(cible)) {
        appel.reponse.erreur("cible inconnue");
        return;
    }
    auto emplacement = coquille::entete_texte(entetes, "x-zizuze-emplacement").value_or("");
    if (emplacement != "demarrer" && emplacement != "bureau") {
        appel.reponse.erreur("emplacement inconnu");
        return;
    }
    // The title and the body would only matter where shortcuts are made.
    appel.reponse.erreur(ERREUR_WINDOWS_SEULEMENT);
}

} // namespace zizuze::raccourcis
