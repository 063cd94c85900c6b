#include "office/description_office.hpp"

#include "office/etat.hpp"
#include "office/fichiers_office.hpp"

namespace zizuze::office {

namespace {

constexpr documents::DescriptionSorte DESCRIPTION{
    .sorte = documents::SorteDocument::office,
    .prefixe = PREFIXE_OFFICE,
    .page_site = "/office?",
    .page_hors_ligne = "?",
    .titre_par_defaut = "document",
    .refus = REFUS_PAS_OFFICE,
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
    .liens = documents::liens_de<FichiersPc>,
};

} // namespace

const documents::DescriptionSorte& description_office()
{
    return DESCRIPTION;
}

} // namespace zizuze::office
