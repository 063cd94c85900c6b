#include "image/description_image.hpp"

#include "image/etat.hpp"
#include "image/fichiers_image.hpp"

namespace zizuze::image {

namespace {

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows save through the save panel, keep an update waiting, close with the session.
    .labels = {.sorte = "image", .prefixe = PREFIXE_IMAGE, .enregistrement_document = true, .travail = true,
               .fin_de_session = true},
    .rouvre_avec_chemin = true,
    .page_site = "/image?",
    .page_hors_ligne = "?sorte=image&",
    .titre_par_defaut = "image",
    .refus = REFUS_PAS_IMAGE,
    .sans_fichier = "aucune image du PC pour cette fenêtre",
    .echec = "fenêtre de l'éditeur d'images impossible : ",
    .ignore = "image ignorée",
    .sans_chemin = "image sans chemin",
    .ouverture = ouvreurs::image,
    .marque_dossier = false,
    .recents = false,
    .diaporamas = false,
    .fonction_fermeture = "__ieFermer",
    .commande_fermer = "image_fermer",
    .liens = documents::liens_de<FichiersImage>,
};

} // namespace

const documents::DescriptionSorte& description_image()
{
    return DESCRIPTION;
}

} // namespace zizuze::image
