#include "cadre/commandes/aiguilleur.hpp"

#include "agenda/commandes.hpp"
#include "archives/mod/taches.hpp"
#include "cadre/appli/commandes_coquille.hpp"
#include "capture_native/commandes.hpp"
#include "cle_e2e/commandes.hpp"
#include "demarrage/commandes.hpp"
#include "demarrage/documents_locaux.hpp"
#include "demarrage_auto/commandes.hpp"
#include "documents/commandes.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/question.hpp"
#include "ecrans/commandes/commandes.hpp"
#include "hors_ligne/commandes.hpp"
#include "maj/commandes.hpp"
#include "mediatheque/mod/commandes.hpp"
#include "musique/commandes/chants.hpp"
#include "musique/commandes/dossiers.hpp"
#include "musique/commandes/envois.hpp"
#include "musique/commandes/etiquettes.hpp"
#include "musique/commandes/gain.hpp"
#include "musique/commandes/lecture.hpp"
#include "musique/commandes/listes.hpp"
#include "notifications/commandes.hpp"
#include "permissions/commandes.hpp"
#include "raccourcis/commandes.hpp"
#include "veille/commandes.hpp"

namespace zizuze::commandes {

namespace {

using cadre::Mode;

// One row per command whose handler exists; kept in name order.
constexpr cadre::LigneCommande TABLE[] = {
    {"agenda_annuler", Mode::asynchrone, agenda::agenda_annuler},
    {"agenda_connecter", Mode::asynchrone, agenda::agenda_connecter},
    {"agenda_deconnecter", Mode::asynchrone, agenda::agenda_deconnecter},
    {"agenda_etat", Mode::asynchrone, agenda::agenda_etat},
    {"agenda_ics_ajouter", Mode::asynchrone, agenda::agenda_ics_ajouter},
    {"agenda_ics_lire", Mode::asynchrone, agenda::agenda_ics_lire},
    {"agenda_lire", Mode::asynchrone, agenda::agenda_lire},
    {"archives_montrer", Mode::synchrone, archives::archives_montrer},
    {"archives_tache", Mode::synchrone, archives::archives_tache},
    {"archives_tache_annuler", Mode::synchrone, archives::archives_tache_annuler},
    {"archives_tache_pause", Mode::synchrone, archives::archives_tache_pause},
    {"capture_native_arreter", Mode::synchrone, capture_native::capture_native_arreter},
    {"capture_native_demarrer", Mode::asynchrone, capture_native::capture_native_demarrer},
    {"capture_native_etat", Mode::asynchrone, capture_native::capture_native_etat},
    {"capture_native_lire", Mode::asynchrone, capture_native::capture_native_lire},
    {"capture_native_regler", Mode::synchrone, capture_native::capture_native_regler},
    {"capture_native_repli", Mode::synchrone, capture_native::capture_native_repli},
    {"capture_native_sonder", Mode::asynchrone, capture_native::capture_native_sonder},
    {"cle_e2e_coffre", Mode::synchrone, cle_e2e::cle_e2e_coffre},
    {"demarrage_auto_etat", Mode::synchrone, demarrage_auto::demarrage_auto_etat},
    {"demarrage_auto_regler", Mode::synchrone, demarrage_auto::demarrage_auto_regler},
    {"document_note", Mode::synchrone, documents::document_note},
    {"document_position", Mode::synchrone, documents::document_position},
    {"ecrans_ajouter_dossier", Mode::asynchrone, ecrans::ecrans_ajouter_dossier},
    {"ecrans_choisir_dossier", Mode::asynchrone, ecrans::ecrans_choisir_dossier},
    {"ecrans_cle_billets", Mode::asynchrone, ecrans::ecrans_cle_billets},
    {"ecrans_etat", Mode::asynchrone, ecrans::ecrans_etat},
    {"ecrans_nouvelles_cles", Mode::asynchrone, ecrans::ecrans_nouvelles_cles},
    {"ecrans_recevoir_ici", Mode::asynchrone, ecrans::ecrans_recevoir_ici},
    {"ecrans_regler", Mode::asynchrone, ecrans::ecrans_regler},
    {"ecrans_retirer_dossier", Mode::asynchrone, ecrans::ecrans_retirer_dossier},
    {"enregistrer_document_local", Mode::asynchrone, demarrage::enregistrer_document_local},
    {"fenetre_protegee", Mode::synchrone, appli::fenetre_protegee},
    {"fenetre_theme", Mode::synchrone, appli::fenetre_theme},
    {"fermeture_confirmee", Mode::synchrone, documents::fermeture_confirmee},
    {"maj_etat", Mode::synchrone, maj::maj_etat},
    {"maj_installer", Mode::asynchrone, maj::maj_installer},
    {"maj_regler_auto", Mode::synchrone, maj::maj_regler_auto},
    {"maj_sonnerie", Mode::synchrone, maj::maj_sonnerie},
    {"maj_telecharger", Mode::synchrone, maj::maj_telecharger},
    {"maj_verifier", Mode::asynchrone, maj::maj_verifier},
    {"mediatheque_a_verifier", Mode::asynchrone, mediatheque::mediatheque_a_verifier},
    {"mediatheque_etat", Mode::asynchrone, mediatheque::mediatheque_etat},
    {"mediatheque_reperes", Mode::asynchrone, mediatheque::mediatheque_reperes},
    {"mediatheque_sagas", Mode::asynchrone, mediatheque::mediatheque_sagas},
    {"messagerie_etat", Mode::synchrone, appli::messagerie_etat},
    {"messagerie_rouvrir", Mode::synchrone, demarrage::messagerie_rouvrir},
    {"musique_a_jouer", Mode::synchrone, musique::musique_a_jouer},
    {"musique_actualiser", Mode::asynchrone, musique::musique_actualiser},
    {"musique_ajouter_dossier", Mode::asynchrone, musique::musique_ajouter_dossier},
    {"musique_bibliotheque", Mode::asynchrone, musique::musique_bibliotheque},
    {"musique_chant_ajouter", Mode::synchrone, musique::musique_chant_ajouter},
    {"musique_chant_supprimer", Mode::synchrone, musique::musique_chant_supprimer},
    {"musique_chants", Mode::synchrone, musique::musique_chants},
    {"musique_etat", Mode::synchrone, musique::musique_etat},
    {"musique_exporter_liste", Mode::asynchrone, musique::musique_exporter_liste},
    {"musique_importer_liste", Mode::asynchrone, musique::musique_importer_liste},
    {"musique_indexation", Mode::synchrone, musique::musique_indexation},
    {"musique_karaoke_paroles", Mode::synchrone, musique::musique_karaoke_paroles},
    {"musique_karaoke_piste", Mode::synchrone, musique::musique_karaoke_piste},
    {"musique_karaoke_supprimer", Mode::synchrone, musique::musique_karaoke_supprimer},
    {"musique_karaokes", Mode::synchrone, musique::musique_karaokes},
    {"musique_mini", Mode::synchrone, musique::musique_mini},
    {"musique_modifier_etiquettes", Mode::asynchrone, musique::musique_modifier_etiquettes},
    {"musique_montrer", Mode::synchrone, musique::musique_montrer},
    {"musique_ouvrir_fenetre", Mode::synchrone, musique::musique_ouvrir_fenetre},
    {"musique_paroles", Mode::asynchrone, musique::musique_paroles},
    {"musique_paroles_enregistrer", Mode::asynchrone, musique::musique_paroles_enregistrer},
    {"musique_pochette_album", Mode::asynchrone, musique::musique_pochette_album},
    {"musique_reglages_actualiser", Mode::asynchrone, musique::musique_reglages_actualiser},
    {"musique_reglages_ajouter_dossier", Mode::asynchrone, musique::musique_reglages_ajouter_dossier},
    {"musique_reglages_etat", Mode::asynchrone, musique::musique_reglages_etat},
    {"musique_reglages_retirer_dossier", Mode::asynchrone, musique::musique_reglages_retirer_dossier},
    {"musique_retenir_gain", Mode::asynchrone, musique::musique_retenir_gain},
    {"musique_retirer_dossier", Mode::asynchrone, musique::musique_retirer_dossier},
    {"musique_sortie_audio", Mode::asynchrone, musique::musique_sortie_audio},
    {"notif_afficher", Mode::synchrone, notifications::notif_afficher},
    {"notif_fenetre_devant", Mode::synchrone, notifications::notif_fenetre_devant},
    {"notif_groupes_affiches", Mode::synchrone, notifications::notif_groupes_affiches},
    {"notif_retirer", Mode::synchrone, notifications::notif_retirer},
    {"office_fermeture_recue", Mode::synchrone, documents::office_fermeture_recue},
    {"ohl_nouveau", Mode::asynchrone, hors_ligne::ohl_nouveau},
    {"ohl_ouvrir_fichier", Mode::asynchrone, hors_ligne::ohl_ouvrir_fichier},
    {"ohl_ouvrir_recent", Mode::asynchrone, hors_ligne::ohl_ouvrir_recent},
    {"ohl_ouvrir_zizuze", Mode::asynchrone, hors_ligne::ohl_ouvrir_zizuze},
    {"ohl_recents", Mode::synchrone, hors_ligne::ohl_recents},
    {"ohl_reessayer", Mode::asynchrone, hors_ligne::ohl_reessayer},
    {"ohl_site_joignable", Mode::asynchrone, hors_ligne::ohl_site_joignable},
    {"ouvrir_document_local", Mode::asynchrone, demarrage::ouvrir_document_local},
    {"permissions_mac_demander", Mode::asynchrone, permissions::permissions_mac_demander},
    {"permissions_mac_etat", Mode::synchrone, permissions::permissions_mac_etat},
    {"permissions_mac_reglages", Mode::synchrone, permissions::permissions_mac_reglages},
    {"permissions_windows_etat", Mode::asynchrone, permissions::permissions_windows_etat},
    {"permissions_windows_reglages", Mode::synchrone, permissions::permissions_windows_reglages},
    {"prendre_document_ouvert", Mode::synchrone, appli::prendre_document_ouvert},
    {"question_contenu", Mode::synchrone, appli::question_contenu},
    {"question_repondre", Mode::synchrone, documents::question_repondre},
    {"quitter_choix_etat", Mode::synchrone, documents::quitter_choix_etat},
    {"quitter_choix_oublier", Mode::synchrone, documents::quitter_choix_oublier},
    {"raccourci_creer", Mode::asynchrone, raccourcis::raccourci_creer},
    {"raccourci_possible", Mode::synchrone, raccourcis::raccourci_possible},
    {"son_mac_arreter", Mode::synchrone, capture_native::son_mac_arreter},
    {"son_mac_demarrer", Mode::asynchrone, capture_native::son_mac_demarrer},
    {"son_mac_lire", Mode::asynchrone, capture_native::son_mac_lire},
    {"travail_non_enregistre", Mode::synchrone, documents::travail_non_enregistre},
    {"veille_bloquer", Mode::synchrone, veille::veille_bloquer},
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
