# Tests of the media library's records, files, state and lock.
set(_zz_t ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_enregistrements
  SOURCES
    ${_zz_t}/enregistrements_json_test.cpp ${_zz_t}/enregistrements_cache_test.cpp
    ${_zz_t}/enregistrements_reglage_test.cpp ${_zz_t}/enregistrements_fillers_test.cpp
    ${_zz_t}/enregistrements_chargement_test.cpp ${_zz_t}/enregistrements_tache_test.cpp
  LIBS zizuze_mediatheque_enregistrements)

# Fuzz build only: the readers on any bytes, seeded with the fixtures.
zizuze_fuzz(fuzz_mediatheque_enregistrements
  SOURCES ${_zz_t}/enregistrements_fuzz.cpp
  LIBS zizuze_mediatheque_enregistrements
  CORPUS ${_zz_t}/donnees_enregistrements
  SECONDS 45)
