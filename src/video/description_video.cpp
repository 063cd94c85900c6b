#include "video/description_video.hpp"

#include "video/etat.hpp"
#include "video/fichiers_video.hpp"

namespace zizuze::video {

namespace {

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows save through the save panel, keep an update waiting, close with the session.
    .labels = {.sorte = "video", .prefixe = PREFIXE_VIDEO, .enregistrement_document = true, .travail = true,
               .fin_de_session = true},
    .rouvre_avec_chemin = true,
    .page_site = "/video?",
    .page_hors_ligne = "?sorte=video&",
    .titre_par_defaut = "vidéo",
    .refus = REFUS_PAS_VIDEO,
    .sans_fichier = "aucune vidéo du PC pour cette fenêtre",
    .echec = "fenêtre de l'éditeur vidéo impossible : ",
    .ignore = "vidéo ignorée",
    .sans_chemin = "vidéo sans chemin",
    .ouverture = ouvreurs::video,
    .marque_dossier = false,
    .recents = false,
    .diaporamas = false,
    .fonction_fermeture = "__evFermer",
    .commande_fermer = "video_fermer",
    .liens = documents::liens_de<FichiersVideo>,
};

} // namespace

const documents::DescriptionSorte& description_video()
{
    return DESCRIPTION;
}

} // namespace zizuze::video
