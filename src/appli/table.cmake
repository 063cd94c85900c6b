# The command table and its dispatcher. A command joins the table with one row in
# table.cpp, and its module joins the DEPS below.
zizuze_module(commandes
  SOURCES table.cpp
  DEPS zizuze_cadre zizuze_agenda zizuze_appli zizuze_capture_native zizuze_cle_e2e zizuze_controle zizuze_demarrage zizuze_documents zizuze_dossiers_pc zizuze_ecrans_commandes zizuze_archives zizuze_hors_ligne_commandes zizuze_jeux zizuze_maj zizuze_mediatheque_commandes zizuze_mediatheque_page zizuze_mediatheque_reglages zizuze_mon_pc zizuze_mini zizuze_musique zizuze_musique_partage zizuze_musique_separation zizuze_notes_a_part zizuze_visages zizuze_visio zizuze_visionneuse zizuze_vitre zizuze_partage
       zizuze_demarrage_auto zizuze_notifications zizuze_permissions zizuze_raccourcis zizuze_veille zizuze_image zizuze_office zizuze_video zizuze_lecteur zizuze_mediatheque_sous_titres_commandes
       zizuze_fichiers_commandes zizuze_pdf zizuze_texte zizuze_correcteur zizuze_impression)
