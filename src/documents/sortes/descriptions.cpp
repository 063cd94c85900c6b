#include "documents/sortes/descriptions.hpp"

#include <cstdlib>

#include "image/etat.hpp"
#include "image/fichiers_image.hpp"
#include "office/etat.hpp"
#include "office/fichiers_office.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "pdf/etat.hpp"
#include "texte/etat.hpp"
#include "texte/regles.hpp"
#include "video/etat.hpp"
#include "video/fichiers_video.hpp"

namespace zizuze::documents {

namespace {

// The kinds' states are registered by the program; their map is reached through its owner.
template <class Etat>
std::shared_ptr<LiensFichiers> liens_de(const cadre::Application& appli)
{
    auto e = appli.etat<Etat>();
    if (!e)
        return nullptr;
    return std::shared_ptr<LiensFichiers>(e, &e->fenetres);
}

constexpr DescriptionSorte DESCRIPTIONS[] = {
    {
        .sorte = SorteDocument::pdf,
        .prefixe = "pdf-",
        .page_site = "/pdf?",
        .page_hors_ligne = "",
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
        .liens = liens_de<pdf::FichiersPdf>,
    },
    {
        .sorte = SorteDocument::office,
        .prefixe = office::PREFIXE_OFFICE,
        .page_site = "/office?",
        .page_hors_ligne = "?",
        .titre_par_defaut = "document",
        .refus = office::REFUS_PAS_OFFICE,
        .sans_fichier = "aucun fichier du PC pour cette fenêtre",
        .echec = "fenêtre de l'éditeur impossible : ",
        .ignore = "document ignoré",
        .sans_chemin = "document sans chemin",
        .ouverture = ouvreurs::office,
        .marque_dossier = true,
        .recents = true,
        .diaporamas = true,
        .fonction_fermeture = "__oeFermer",
        .commande_fermer = "office_fermer",
        .liens = liens_de<office::FichiersPc>,
    },
    {
        .sorte = SorteDocument::texte,
        .prefixe = "texte-",
        .page_site = "/texte?",
        .page_hors_ligne = "?sorte=texte&",
        .titre_par_defaut = "texte.txt",
        .refus = texte::REFUS_FENETRE,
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
        .liens = liens_de<texte::FichiersTexte>,
    },
    {
        .sorte = SorteDocument::image,
        .prefixe = image::PREFIXE_IMAGE,
        .page_site = "/image?",
        .page_hors_ligne = "?sorte=image&",
        .titre_par_defaut = "image",
        .refus = image::REFUS_PAS_IMAGE,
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
        .liens = liens_de<image::FichiersImage>,
    },
    {
        .sorte = SorteDocument::video,
        .prefixe = video::PREFIXE_VIDEO,
        .page_site = "/video?",
        .page_hors_ligne = "?sorte=video&",
        .titre_par_defaut = "vidéo",
        .refus = video::REFUS_PAS_VIDEO,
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
        .liens = liens_de<video::FichiersVideo>,
    },
};

} // namespace

std::span<const DescriptionSorte> descriptions()
{
    return DESCRIPTIONS;
}

const DescriptionSorte* description_de(SorteDocument sorte)
{
    for (const auto& d : DESCRIPTIONS)
        if (d.sorte == sorte)
            return &d;
    return nullptr;
}

const DescriptionSorte& description(SorteDocument sorte)
{
    const auto* d = description_de(sorte);
    if (!d)
        std::abort(); // a caller naming a kind without a description is a programming error
    return *d;
}

} // namespace zizuze::documents
