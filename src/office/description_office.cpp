#include "office/description_office.hpp"

#include "office/etat.hpp"
#include "office/fichiers_office.hpp"

namespace zizuze::office {

namespace {

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows save through the save panel, keep an update waiting, close with the session.
    .labels = {.sorte = "office", .prefixe = PREFIXE_OFFICE, .enregistrement_document = true, .travail = true,
               .fin_de_session = true},
    .rouvre_avec_chemin = true,
    .brouillons = true,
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
    .detruite_a_la_troisieme_demande = true,
    .liens = documents::liens_de<FichiersPc>,
};

} // namespace

const documents::DescriptionSorte& description_office()
{
    return DESCRIPTION;
}

} // namespace zizuze::office
