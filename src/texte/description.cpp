#include "texte/description.hpp"

#include "texte/etat.hpp"
#include "texte/regles.hpp"

namespace zizuze::texte {

namespace {

// A new text's first save folder and a pending save-as choice go with the window.
void fenetre_detruite(const cadre::Application& appli, const std::string& label, const std::string& id)
{
    if (auto n = appli.etat<NouveauxTexte>()) {
        auto g = n->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
    }
    if (auto c = appli.etat<ChoixSous>()) {
        auto g = c->choix.verrouiller();
        if (!g.empoisonne())
            g->erase(label);
    }
}

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows save through the save panel, keep an update waiting, close with the session.
    .labels = {.sorte = "texte", .prefixe = "texte-", .enregistrement_document = true, .travail = true,
               .fin_de_session = true},
    .rouvre_avec_chemin = true,
    .brouillons = true,
    .page_site = "/texte?",
    .page_hors_ligne = "?sorte=texte&",
    .titre_par_defaut = "texte.txt",
    .refus = REFUS_FENETRE,
    .sans_fichier = "aucun texte du PC pour cette fenêtre",
    .echec = "fenêtre du lecteur de texte impossible : ",
    .ignore = "texte ignoré",
    .sans_chemin = "chemin absent",
    .ouverture = ouvreurs::texte,
    .marque_dossier = true,
    .recents = true,
    .diaporamas = false,
    .fonction_fermeture = "__txFermer",
    .commande_fermer = "texte_fermer",
    .liens = documents::liens_de<FichiersTexte>,
    .fenetre_detruite = fenetre_detruite,
};

} // namespace

const documents::DescriptionSorte& description_texte()
{
    return DESCRIPTION;
}

} // namespace zizuze::texte
