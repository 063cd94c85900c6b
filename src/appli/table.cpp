#include "appli/aiguilleur.hpp"

#include "agenda/commandes.hpp"
#include "appli/commandes_coquille.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/taches.hpp"
#include "capture_native/commandes.hpp"
#include "cle_e2e/commandes.hpp"
#include "controle/commandes.hpp"
#include "correcteur/commandes.hpp"
#include "demarrage/commandes.hpp"
#include "fichiers/documents_locaux.hpp"
#include "demarrage_auto/commandes.hpp"
#include "documents/commandes.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/question.hpp"
#include "dossiers_pc/commandes.hpp"
#include "ecrans/commandes/commandes.hpp"
#include "fichiers/commandes.hpp"
#include "fichiers/enregistrement.hpp"
#include "hors_ligne/commandes.hpp"
#include "image/commandes_image.hpp"
#include "image/fenetres_image.hpp"
#include "image/voisines.hpp"
#include "impression/commandes.hpp"
#include "jeux/commandes.hpp"
#include "lecteur/commandes.hpp"
#include "maj/commandes.hpp"
#include "mediatheque/mod/commandes.hpp"
#include "mediatheque/page/commandes_page.hpp"
#include "mediatheque/reglages/commandes_enfants.hpp"
#include "mediatheque/reglages/commandes_reglages.hpp"
#include "mediatheque/sous_titres/commandes.hpp"
#include "mini/commandes.hpp"
#include "mon_pc/commandes.hpp"
#include "musique/commandes/chants.hpp"
#include "musique/commandes/dossiers.hpp"
#include "musique/commandes/envois.hpp"
#include "musique/commandes/etiquettes.hpp"
#include "musique/commandes/gain.hpp"
#include "musique/commandes/lecture.hpp"
#include "musique/commandes/listes.hpp"
#include "musique/partage/commandes.hpp"
#include "musique/separation/commandes.hpp"
#include "musique/separation/karaoke.hpp"
#include "musique/separation/studio.hpp"
#include "notes_a_part/commandes.hpp"
#include "notes_a_part/fantome.hpp"
#include "notes_a_part/menu.hpp"
#include "notifications/commandes.hpp"
#include "office/brouillons_office.hpp"
#include "office/commandes_office.hpp"
#include "office/fenetres_office.hpp"
#include "partage/commandes.hpp"
#include "pdf/fenetres.hpp"
#include "permissions/commandes.hpp"
#include "raccourcis/commandes.hpp"
#include "texte/brouillons.hpp"
#include "texte/commandes.hpp"
#include "texte/fenetres.hpp"
#include "veille/commandes.hpp"
#include "video/commandes_video.hpp"
#include "video/fenetres_video.hpp"
#include "visages/visages.hpp"
#include "visio/visio.hpp"
#include "visionneuse/visionneuse.hpp"
#include "vitre/commandes.hpp"

namespace zizuze::appli {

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
    {"archives_ajouter_sources", Mode::asynchrone, archives::archives_ajouter_sources},
    {"archives_analyse", Mode::synchrone, archives::archives_analyse},
    {"archives_apercu", Mode::asynchrone, archives::archives_apercu},
    {"archives_choisir", Mode::asynchrone, archives::archives_choisir},
    {"archives_compte", Mode::synchrone, archives::archives_compte},
    {"archives_creer", Mode::asynchrone, archives::archives_creer},
    {"archives_extraire", Mode::asynchrone, archives::archives_extraire},
    {"archives_fermer", Mode::synchrone, archives::archives_fermer},
    {"archives_glisser", Mode::asynchrone, archives::archives_glisser},
    {"archives_infos", Mode::asynchrone, archives::archives_infos},
    {"archives_montrer", Mode::synchrone, archives::archives_montrer},
    {"archives_octets_archive", Mode::asynchrone, archives::archives_octets_archive},
    {"archives_ouvrir_fenetre", Mode::synchrone, archives::archives_ouvrir_fenetre},
    {"archives_ouvrir_octets", Mode::asynchrone, archives::archives_ouvrir_octets},
    {"archives_reparer", Mode::asynchrone, archives::archives_reparer},
    {"archives_retirer_source", Mode::synchrone, archives::archives_retirer_source},
    {"archives_sources", Mode::synchrone, archives::archives_sources},
    {"archives_tache", Mode::synchrone, archives::archives_tache},
    {"archives_tache_annuler", Mode::synchrone, archives::archives_tache_annuler},
    {"archives_tache_pause", Mode::synchrone, archives::archives_tache_pause},
    {"archives_tester", Mode::asynchrone, archives::archives_tester},
    {"capture_native_arreter", Mode::synchrone, capture_native::capture_native_arreter},
    {"capture_native_demarrer", Mode::asynchrone, capture_native::capture_native_demarrer},
    {"capture_native_etat", Mode::asynchrone, capture_native::capture_native_etat},
    {"capture_native_lire", Mode::asynchrone, capture_native::capture_native_lire},
    {"capture_native_regler", Mode::synchrone, capture_native::capture_native_regler},
    {"capture_native_repli", Mode::synchrone, capture_native::capture_native_repli},
    {"capture_native_sonder", Mode::asynchrone, capture_native::capture_native_sonder},
    {"choisir_fichiers", Mode::asynchrone, fichiers::choisir_fichiers},
    {"cle_e2e_coffre", Mode::synchrone, cle_e2e::cle_e2e_coffre},
    {"controle_acces_local", Mode::synchrone, controle::controle_acces_local},
    {"controle_arreter", Mode::synchrone, controle::controle_arreter},
    {"controle_cadre_arret", Mode::synchrone, controle::controle_cadre_arret},
    {"controle_complet_disponible", Mode::asynchrone, controle::controle_complet_disponible},
    {"controle_demarrer", Mode::asynchrone, controle::controle_demarrer},
    {"controle_entree", Mode::synchrone, controle::controle_entree},
    {"controle_fermer_fenetre", Mode::synchrone, visionneuse::controle_fermer_fenetre},
    {"controle_ouvrir_fenetre", Mode::asynchrone, visionneuse::controle_ouvrir_fenetre},
    {"controle_plein_ecran", Mode::synchrone, visionneuse::controle_plein_ecran},
    {"controle_sas_disponible", Mode::asynchrone, controle::controle_sas_disponible},
    {"controle_viser", Mode::asynchrone, controle::controle_viser},
    {"controle_vivant", Mode::synchrone, controle::controle_vivant},
    {"controle_zone", Mode::asynchrone, controle::controle_zone},
    {"correcteur_lire", Mode::asynchrone, correcteur::correcteur_lire},
    {"correcteur_oublier", Mode::asynchrone, correcteur::correcteur_oublier},
    {"correcteur_telecharger", Mode::asynchrone, correcteur::correcteur_telecharger},
    {"demarrage_auto_etat", Mode::synchrone, demarrage_auto::demarrage_auto_etat},
    {"demarrage_auto_regler", Mode::synchrone, demarrage_auto::demarrage_auto_regler},
    {"document_note", Mode::synchrone, documents::document_note},
    {"document_position", Mode::synchrone, documents::document_position},
    {"documents_choisir_fichiers", Mode::asynchrone, fichiers::documents_choisir_fichiers},
    {"ecrans_ajouter_dossier", Mode::asynchrone, ecrans::ecrans_ajouter_dossier},
    {"ecrans_choisir_dossier", Mode::asynchrone, ecrans::ecrans_choisir_dossier},
    {"ecrans_cle_billets", Mode::asynchrone, ecrans::ecrans_cle_billets},
    {"ecrans_etat", Mode::asynchrone, ecrans::ecrans_etat},
    {"ecrans_nouvelles_cles", Mode::asynchrone, ecrans::ecrans_nouvelles_cles},
    {"ecrans_recevoir_ici", Mode::asynchrone, ecrans::ecrans_recevoir_ici},
    {"ecrans_regler", Mode::asynchrone, ecrans::ecrans_regler},
    {"ecrans_retirer_dossier", Mode::asynchrone, ecrans::ecrans_retirer_dossier},
    {"ecrire_pdf_ouvert", Mode::asynchrone, fichiers::ecrire_pdf_ouvert},
    {"enregistrer_document_local", Mode::asynchrone, fichiers::enregistrer_document_local},
    {"enregistrer_fichier_sous", Mode::asynchrone, fichiers::enregistrer_fichier_sous},
    {"enregistrer_pdf_sous", Mode::asynchrone, fichiers::enregistrer_pdf_sous},
    {"fenetre_protegee", Mode::synchrone, appli::fenetre_protegee},
    {"fenetre_theme", Mode::synchrone, appli::fenetre_theme},
    {"fenetres_a_part_fermer", Mode::synchrone, notes_a_part::fenetres_a_part_fermer},
    {"fermeture_confirmee", Mode::synchrone, documents::fermeture_confirmee},
    {"image_enregistrer_copie_pc", Mode::asynchrone, image::image_enregistrer_copie_pc},
    {"image_enregistrer_fichier_pc", Mode::asynchrone, image::image_enregistrer_fichier_pc},
    {"image_fermer", Mode::synchrone, image::image_fermer},
    {"image_heic_en_jpeg", Mode::asynchrone, image::image_heic_en_jpeg},
    {"image_ouvrir_fenetre", Mode::synchrone, image::image_ouvrir_fenetre},
    {"image_prendre_fichier_pc", Mode::asynchrone, image::image_prendre_fichier_pc},
    {"image_reglage_par_defaut", Mode::synchrone, image::image_reglage_par_defaut},
    {"image_voisine", Mode::asynchrone, image::image_voisine},
    {"imprimer_pdf", Mode::asynchrone, impression::imprimer_pdf},
    {"jeu_fermer_fenetre", Mode::synchrone, jeux::jeu_fermer_fenetre},
    {"jeu_fermeture_recue", Mode::synchrone, jeux::jeu_fermeture_recue},
    {"jeu_ouvrir_fenetre", Mode::asynchrone, jeux::jeu_ouvrir_fenetre},
    {"jeu_plein_ecran", Mode::synchrone, jeux::jeu_plein_ecran},
    {"jeu_principale_devant", Mode::synchrone, jeux::jeu_principale_devant},
    {"jeu_reduire", Mode::synchrone, jeux::jeu_reduire},
    {"lire_presse_papiers_images", Mode::asynchrone, fichiers::lire_presse_papiers_images},
    {"maj_etat", Mode::synchrone, maj::maj_etat},
    {"maj_installer", Mode::asynchrone, maj::maj_installer},
    {"maj_regler_auto", Mode::synchrone, maj::maj_regler_auto},
    {"maj_sonnerie", Mode::synchrone, maj::maj_sonnerie},
    {"maj_telecharger", Mode::synchrone, maj::maj_telecharger},
    {"maj_verifier", Mode::asynchrone, maj::maj_verifier},
    {"mediatheque_a_verifier", Mode::asynchrone, mediatheque::mediatheque_a_verifier},
    {"mediatheque_corriger", Mode::asynchrone, mediatheque::mediatheque_corriger},
    {"mediatheque_corriger_reperes", Mode::asynchrone, mediatheque::mediatheque_corriger_reperes},
    {"mediatheque_dictee_attendre", Mode::asynchrone, mediatheque::mediatheque_dictee_attendre},
    {"mediatheque_dictee_rendre", Mode::asynchrone, mediatheque::mediatheque_dictee_rendre},
    {"mediatheque_etat", Mode::asynchrone, mediatheque::mediatheque_etat},
    {"mediatheque_installer_outils", Mode::asynchrone, mediatheque::mediatheque_installer_outils},
    {"mediatheque_regler", Mode::asynchrone, mediatheque::mediatheque_regler},
    {"mediatheque_regler_enfants", Mode::asynchrone, mediatheque::mediatheque_regler_enfants},
    {"mediatheque_regler_saga", Mode::asynchrone, mediatheque::mediatheque_regler_saga},
    {"mediatheque_regler_sources", Mode::asynchrone, mediatheque::mediatheque_regler_sources},
    {"mediatheque_reperes", Mode::asynchrone, mediatheque::mediatheque_reperes},
    {"mediatheque_rescanner", Mode::asynchrone, mediatheque::mediatheque_rescanner},
    {"mediatheque_resume_enfants", Mode::asynchrone, mediatheque::mediatheque_resume_enfants},
    {"mediatheque_resume_ia_rendre", Mode::asynchrone, mediatheque::mediatheque_resume_ia_rendre},
    {"mediatheque_resume_ia_suivant", Mode::asynchrone, mediatheque::mediatheque_resume_ia_suivant},
    {"mediatheque_sagas", Mode::asynchrone, mediatheque::mediatheque_sagas},
    {"mediatheque_tache_echec", Mode::asynchrone, mediatheque::mediatheque_tache_echec},
    {"mediatheque_tache_finir", Mode::asynchrone, mediatheque::sous_titres::mediatheque_tache_finir},
    {"mediatheque_tache_morceau", Mode::asynchrone, mediatheque::mediatheque_tache_morceau},
    {"mediatheque_tache_segments", Mode::asynchrone, mediatheque::mediatheque_tache_segments},
    {"mediatheque_tache_suivante", Mode::asynchrone, mediatheque::mediatheque_tache_suivante},
    {"mediatheque_tmdb_effacer", Mode::asynchrone, mediatheque::mediatheque_tmdb_effacer},
    {"mediatheque_tmdb_enregistrer", Mode::asynchrone, mediatheque::mediatheque_tmdb_enregistrer},
    {"mediatheque_tmdb_verifier", Mode::asynchrone, mediatheque::mediatheque_tmdb_verifier},
    {"messagerie_etat", Mode::synchrone, appli::messagerie_etat},
    {"messagerie_rouvrir", Mode::synchrone, demarrage::messagerie_rouvrir},
    {"mfpc_ajouter", Mode::asynchrone, dossiers_pc::mfpc_ajouter},
    {"mfpc_enregistrer_reglages", Mode::asynchrone, dossiers_pc::mfpc_enregistrer_reglages},
    {"mfpc_etat", Mode::synchrone, dossiers_pc::mfpc_etat},
    {"mfpc_lire", Mode::asynchrone, dossiers_pc::mfpc_lire},
    {"mfpc_lister", Mode::asynchrone, dossiers_pc::mfpc_lister},
    {"mfpc_noter_copie", Mode::synchrone, dossiers_pc::mfpc_noter_copie},
    {"mfpc_oublier_copie", Mode::synchrone, dossiers_pc::mfpc_oublier_copie},
    {"mfpc_ouvrir", Mode::asynchrone, dossiers_pc::mfpc_ouvrir},
    {"mfpc_reglages", Mode::asynchrone, dossiers_pc::mfpc_reglages},
    {"mfpc_tout", Mode::asynchrone, dossiers_pc::mfpc_tout},
    {"mini_etat", Mode::synchrone, mini::mini_etat},
    {"mini_fermer", Mode::synchrone, mini::mini_fermer},
    {"mini_ouvrir_principale", Mode::synchrone, mini::mini_ouvrir_principale},
    {"mini_premier_plan", Mode::synchrone, mini::mini_premier_plan},
    {"mini_retenir_liste", Mode::synchrone, mini::mini_retenir_liste},
    {"monpc_activer", Mode::synchrone, mon_pc::monpc_activer},
    {"monpc_ajouter_dossier", Mode::asynchrone, mon_pc::monpc_ajouter_dossier},
    {"monpc_couper_tout", Mode::synchrone, mon_pc::monpc_couper_tout},
    {"monpc_demande", Mode::asynchrone, mon_pc::monpc_demande},
    {"monpc_droit", Mode::synchrone, mon_pc::monpc_droit},
    {"monpc_ecrire", Mode::synchrone, mon_pc::monpc_ecrire},
    {"monpc_journal", Mode::synchrone, mon_pc::monpc_journal},
    {"monpc_lire", Mode::asynchrone, mon_pc::monpc_lire},
    {"monpc_notifier", Mode::synchrone, mon_pc::monpc_notifier},
    {"monpc_oublier_telephone", Mode::synchrone, mon_pc::monpc_oublier_telephone},
    {"monpc_pem", Mode::synchrone, mon_pc::monpc_pem},
    {"monpc_reglages", Mode::synchrone, mon_pc::monpc_reglages},
    {"monpc_retirer_dossier", Mode::synchrone, mon_pc::monpc_retirer_dossier},
    {"monpc_veille", Mode::synchrone, mon_pc::monpc_veille},
    {"musique_a_jouer", Mode::synchrone, musique::musique_a_jouer},
    {"musique_actualiser", Mode::asynchrone, musique::musique_actualiser},
    {"musique_ajouter_dossier", Mode::asynchrone, musique::musique_ajouter_dossier},
    {"musique_bibliotheque", Mode::asynchrone, musique::musique_bibliotheque},
    {"musique_chant_ajouter", Mode::synchrone, musique::musique_chant_ajouter},
    {"musique_chant_supprimer", Mode::synchrone, musique::musique_chant_supprimer},
    {"musique_chants", Mode::synchrone, musique::musique_chants},
    {"musique_etat", Mode::synchrone, musique::musique_etat},
    {"musique_exporter_liste", Mode::asynchrone, musique::musique_exporter_liste},
    {"musique_ia_annuler", Mode::synchrone, musique::separation::musique_ia_annuler},
    {"musique_ia_etat", Mode::synchrone, musique::separation::musique_ia_etat},
    {"musique_ia_lancer", Mode::synchrone, musique::separation::musique_ia_lancer},
    {"musique_ia_modele", Mode::asynchrone, musique::separation::musique_ia_modele},
    {"musique_ia_pcm", Mode::synchrone, musique::separation::musique_ia_pcm},
    {"musique_ia_studio", Mode::synchrone, musique::separation::musique_ia_studio},
    {"musique_importer_liste", Mode::asynchrone, musique::musique_importer_liste},
    {"musique_indexation", Mode::synchrone, musique::musique_indexation},
    {"musique_karaoke_enregistrer", Mode::asynchrone, musique::separation::musique_karaoke_enregistrer},
    {"musique_karaoke_finir", Mode::asynchrone, musique::separation::musique_karaoke_finir},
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
    {"musique_partages_ecrire", Mode::asynchrone, musique::partage::musique_partages_ecrire},
    {"musique_partages_etat", Mode::asynchrone, musique::partage::musique_partages_etat},
    {"musique_partages_garder", Mode::asynchrone, musique::partage::musique_partages_garder},
    {"musique_partages_retirer", Mode::asynchrone, musique::partage::musique_partages_retirer},
    {"musique_partages_telechargement", Mode::asynchrone, musique::partage::musique_partages_telechargement},
    {"musique_pochette_album", Mode::asynchrone, musique::musique_pochette_album},
    {"musique_reglages_actualiser", Mode::asynchrone, musique::musique_reglages_actualiser},
    {"musique_reglages_ajouter_dossier", Mode::asynchrone, musique::musique_reglages_ajouter_dossier},
    {"musique_reglages_etat", Mode::asynchrone, musique::musique_reglages_etat},
    {"musique_reglages_retirer_dossier", Mode::asynchrone, musique::musique_reglages_retirer_dossier},
    {"musique_retenir_gain", Mode::asynchrone, musique::musique_retenir_gain},
    {"musique_retirer_dossier", Mode::asynchrone, musique::musique_retirer_dossier},
    {"musique_sortie_audio", Mode::asynchrone, musique::musique_sortie_audio},
    {"note_a_part_etat", Mode::synchrone, notes_a_part::note_a_part_etat},
    {"note_a_part_fantome", Mode::synchrone, notes_a_part::note_a_part_fantome},
    {"note_a_part_fermer", Mode::synchrone, notes_a_part::note_a_part_fermer},
    {"note_a_part_ouvrir", Mode::synchrone, notes_a_part::note_a_part_ouvrir},
    {"note_a_part_premier_plan", Mode::synchrone, notes_a_part::note_a_part_premier_plan},
    {"note_a_part_rouvrir", Mode::synchrone, notes_a_part::note_a_part_rouvrir},
    {"notes_a_part_liste", Mode::synchrone, notes_a_part::notes_a_part_liste},
    {"notes_a_part_menu", Mode::synchrone, notes_a_part::notes_a_part_menu},
    {"notif_afficher", Mode::synchrone, notifications::notif_afficher},
    {"notif_fenetre_devant", Mode::synchrone, notifications::notif_fenetre_devant},
    {"notif_groupes_affiches", Mode::synchrone, notifications::notif_groupes_affiches},
    {"notif_retirer", Mode::synchrone, notifications::notif_retirer},
    {"office_brouillon_ecrire", Mode::asynchrone, office::office_brouillon_ecrire},
    {"office_brouillon_effacer", Mode::synchrone, office::office_brouillon_effacer},
    {"office_brouillon_lire", Mode::asynchrone, office::office_brouillon_lire},
    {"office_enregistrer_fichier_pc", Mode::asynchrone, office::office_enregistrer_fichier_pc},
    {"office_enregistrer_sous_pc", Mode::asynchrone, office::office_enregistrer_sous_pc},
    {"office_fermer", Mode::synchrone, office::office_fermer},
    {"office_fermer_diaporamas", Mode::synchrone, office::office_fermer_diaporamas},
    {"office_fermeture_recue", Mode::synchrone, documents::office_fermeture_recue},
    {"office_nouveau_fichier_pc", Mode::asynchrone, office::office_nouveau_fichier_pc},
    {"office_ouvrir_fenetre", Mode::synchrone, office::office_ouvrir_fenetre},
    {"office_prendre_fichier_pc", Mode::asynchrone, office::office_prendre_fichier_pc},
    {"ohl_nouveau", Mode::asynchrone, hors_ligne::ohl_nouveau},
    {"ohl_ouvrir_fichier", Mode::asynchrone, hors_ligne::ohl_ouvrir_fichier},
    {"ohl_ouvrir_recent", Mode::asynchrone, hors_ligne::ohl_ouvrir_recent},
    {"ohl_ouvrir_zizuze", Mode::asynchrone, hors_ligne::ohl_ouvrir_zizuze},
    {"ohl_recents", Mode::synchrone, hors_ligne::ohl_recents},
    {"ohl_reessayer", Mode::asynchrone, hors_ligne::ohl_reessayer},
    {"ohl_site_joignable", Mode::asynchrone, hors_ligne::ohl_site_joignable},
    {"ouvrir_document_local", Mode::asynchrone, fichiers::ouvrir_document_local},
    {"partage_capacites", Mode::synchrone, partage::partage_capacites},
    {"partage_choisir", Mode::asynchrone, partage::partage_choisir},
    {"partage_fermer", Mode::synchrone, partage::partage_fermer},
    {"partage_repondre", Mode::synchrone, partage::partage_repondre},
    {"partage_sources", Mode::asynchrone, partage::partage_sources},
    {"partage_terminer", Mode::synchrone, partage::partage_terminer},
    {"pdf_fermer", Mode::synchrone, pdf::pdf_fermer},
    {"pdf_ouvrir_fenetre", Mode::synchrone, pdf::pdf_ouvrir_fenetre},
    {"pdf_prendre_fichier_pc", Mode::asynchrone, pdf::pdf_prendre_fichier_pc},
    {"permissions_mac_demander", Mode::asynchrone, permissions::permissions_mac_demander},
    {"permissions_mac_etat", Mode::synchrone, permissions::permissions_mac_etat},
    {"permissions_mac_reglages", Mode::synchrone, permissions::permissions_mac_reglages},
    {"permissions_windows_etat", Mode::asynchrone, permissions::permissions_windows_etat},
    {"permissions_windows_reglages", Mode::synchrone, permissions::permissions_windows_reglages},
    {"prendre_document_ouvert", Mode::synchrone, appli::prendre_document_ouvert},
    {"prendre_pdf_ouvert", Mode::synchrone, pdf::prendre_pdf_ouvert},
    {"question_contenu", Mode::synchrone, appli::question_contenu},
    {"question_repondre", Mode::synchrone, documents::question_repondre},
    {"quitter_choix_etat", Mode::synchrone, documents::quitter_choix_etat},
    {"quitter_choix_oublier", Mode::synchrone, documents::quitter_choix_oublier},
    {"raccourci_creer", Mode::asynchrone, raccourcis::raccourci_creer},
    {"raccourci_possible", Mode::synchrone, raccourcis::raccourci_possible},
    {"son_mac_arreter", Mode::synchrone, capture_native::son_mac_arreter},
    {"son_mac_demarrer", Mode::asynchrone, capture_native::son_mac_demarrer},
    {"son_mac_lire", Mode::asynchrone, capture_native::son_mac_lire},
    {"synonymes_lire", Mode::asynchrone, correcteur::synonymes_lire},
    {"synonymes_telecharger", Mode::asynchrone, correcteur::synonymes_telecharger},
    {"texte_brouillon_ecrire", Mode::asynchrone, texte::texte_brouillon_ecrire},
    {"texte_brouillon_effacer", Mode::synchrone, texte::texte_brouillon_effacer},
    {"texte_brouillon_lire", Mode::asynchrone, texte::texte_brouillon_lire},
    {"texte_capacites", Mode::synchrone, texte::texte_capacites},
    {"texte_enregistrer_fichier_pc", Mode::asynchrone, texte::texte_enregistrer_fichier_pc},
    {"texte_enregistrer_sous", Mode::asynchrone, texte::texte_enregistrer_sous},
    {"texte_fermer", Mode::synchrone, texte::texte_fermer},
    {"texte_nouveau", Mode::asynchrone, texte::texte_nouveau},
    {"texte_ouvrir", Mode::asynchrone, texte::texte_ouvrir},
    {"texte_prendre_fichier_pc", Mode::asynchrone, texte::texte_prendre_fichier_pc},
    {"texte_sous_choisir", Mode::asynchrone, texte::texte_sous_choisir},
    {"texte_sous_ecrire", Mode::asynchrone, texte::texte_sous_ecrire},
    {"travail_non_enregistre", Mode::synchrone, documents::travail_non_enregistre},
    {"vconv_fermer", Mode::synchrone, visio::vconv_fermer},
    {"vconv_ouvrir_fenetre", Mode::asynchrone, visio::vconv_ouvrir_fenetre},
    {"vconv_plein_ecran", Mode::synchrone, visio::vconv_plein_ecran},
    {"veille_bloquer", Mode::synchrone, veille::veille_bloquer},
    {"version_pelto", Mode::synchrone, appli::version_pelto},
    {"video_fermer", Mode::synchrone, video::video_fermer},
    {"video_infos_fichier_pc", Mode::asynchrone, video::video_infos_fichier_pc},
    {"video_lecture_analyser", Mode::asynchrone, lecteur::video_lecture_analyser},
    {"video_lecture_installer", Mode::synchrone, lecteur::video_lecture_installer},
    {"video_lecture_sous_titres", Mode::asynchrone, lecteur::video_lecture_sous_titres},
    {"video_lire_morceau_pc", Mode::asynchrone, video::video_lire_morceau_pc},
    {"video_mediatheque", Mode::asynchrone, video::video_mediatheque},
    {"video_montage_preparer", Mode::asynchrone, lecteur::video_montage_preparer},
    {"video_ouvrir_vide", Mode::synchrone, video::video_ouvrir_vide},
    {"video_sous_titres_voisins", Mode::asynchrone, video::video_sous_titres_voisins},
    {"visages_cle", Mode::synchrone, visages::visages_cle},
    {"vitre_bandeau_action", Mode::synchrone, vitre::vitre_bandeau_action},
    {"vitre_dessiner", Mode::synchrone, vitre::vitre_dessiner},
    {"vitre_fermer", Mode::synchrone, vitre::vitre_fermer},
    {"vitre_ouvrir", Mode::asynchrone, vitre::vitre_ouvrir},
    {"vitre_vivant", Mode::synchrone, vitre::vitre_vivant},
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

} // namespace zizuze::appli
