# The offline kernel of the catalogue build: library paths, entry members, views, .nfo files,
# seasons, duplicates, sagas and enriched records, each tested in its concern's folder.
set(_zz_t ${CMAKE_CURRENT_LIST_DIR}/..)
zizuze_test(test_mediatheque_catalogue
  SOURCES
    ${_zz_t}/catalogue/chemins_bibliotheque_test.cpp
    ${_zz_t}/nfo/nfo_test.cpp
    ${_zz_t}/saisons/saisons_test.cpp
    ${_zz_t}/doublons/doublons_test.cpp
    ${_zz_t}/catalogue/entree_test.cpp
    ${_zz_t}/sagas/sagas_construction_test.cpp
    ${_zz_t}/enrichi/enrichi_fiche_test.cpp
  LIBS zizuze_mediatheque_catalogue)

# Fuzz build only: the .nfo reader and the side-text decoder on any bytes.
zizuze_fuzz(fuzz_mediatheque_nfo
  SOURCES ${_zz_t}/nfo/nfo_fuzz.cpp
  LIBS zizuze_mediatheque_catalogue
  CORPUS ${_zz_t}/nfo/donnees_nfo
  SECONDS 30)
