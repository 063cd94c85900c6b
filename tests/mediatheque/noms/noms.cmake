zizuze_test(test_mediatheque_noms
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/noms_analyse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_titres_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_vocabulaire_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_regles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sagas/noms_sagas_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../enrichi/noms_enrichi_test.cpp
  LIBS zizuze_mediatheque_noms)

# Fuzz build only: the parsers and text rules on any bytes, seeded with a few names and texts.
zizuze_fuzz(fuzz_mediatheque_noms
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/noms_fuzz.cpp
  LIBS zizuze_mediatheque_noms
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/donnees_noms
  SECONDS 30)
