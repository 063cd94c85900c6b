# The library's network passes: identification of one video, sagas, TMDB, enrichment and free
# posters. Each runs on the library's work thread and takes the lock only to select and store.
set(_zz_p ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_passes
  SOURCES ${_zz_p}/passe_commune.cpp ${_zz_p}/image_telechargee.cpp ${_zz_p}/identification_video.cpp
          ${_zz_p}/sagas_wikidata.cpp ${_zz_p}/tmdb_fiche.cpp ${_zz_p}/tmdb_ordres.cpp
          ${_zz_p}/tmdb_identification.cpp ${_zz_p}/affiches_libres.cpp ${_zz_p}/enrichissement_passe.cpp
  DEPS zizuze_mediatheque_mod zizuze_mediatheque_wikidata zizuze_mediatheque_tmdb zizuze_mediatheque_enregistrements
       zizuze_mediatheque_noms zizuze_coquille zizuze_plateforme fmt::fmt nlohmann_json::nlohmann_json)
