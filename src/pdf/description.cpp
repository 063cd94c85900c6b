#include "pdf/description.hpp"

#include "documents/sortes.hpp"
#include "fichiers/jetons.hpp"
#include "pdf/etat.hpp"

namespace zizuze::pdf {

namespace {

// The window's tokens go with it, and its unsaved work no longer holds a quit.
void fenetre_detruite(const cadre::Application& appli, const std::string& label, const std::string&)
{
    fichiers::fichiers_oublier_jetons(appli, label);
    documents::travail_en_cours_regler(appli, label, false);
}

constexpr documents::DescriptionSorte DESCRIPTION{
    .sorte = documents::SorteDocument::pdf,
    .prefixe = "pdf-",
    .page_site = "/pdf?",
    // Without the site, a notice: the PDF tools are the site's.
    .page_hors_ligne = "?sorte=pdf&",
    .titre_par_defaut = "document.pdf",
    .refus = "réservé aux fenêtres de l'éditeur PDF",
    .sans_fichier = "aucun fichier du PC pour cette fenêtre",
    .echec = "fenêtre de l'éditeur PDF impossible : ",
    .ignore = "PDF ignoré",
    .sans_chemin = "PDF sans chemin",
    .ouverture = ouvreurs::pdf,
    .marque_dossier = true,
    .recents = false,
    .diaporamas = false,
    .fonction_fermeture = "",
    .commande_fermer = "pdf_fermer",
    .liens = documents::liens_de<FichiersPdf>,
    .fenetre_detruite = fenetre_detruite,
    .nom_hors_ligne = true,
};

} // namespace

const documents::DescriptionSorte& description_pdf()
{
    return DESCRIPTION;
}

} // namespace zizuze::pdf
