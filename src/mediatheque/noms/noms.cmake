# Media names and titles: file-name parsing, titles, age ratings, genres, languages, shows
# folders, saga keys, the enrichment's texts and small services. Pure rules that live in the
# folders of their concern (saisons/, doublons/, sagas/, enrichi/) build into this library too.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
zizuze_module(mediatheque_noms
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/noms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_titres.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_candidats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_classification.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noms_langues.cpp
    ${CMAKE_CURRENT_LIST_DIR}/genres.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spectacles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../saisons/saisons_regles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../doublons/ordres.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../saisons/groupes_episodes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sagas/sagas_cles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../enrichi/enrichi_textes.cpp
  DEPS zizuze_caracteres zizuze_coquille zizuze_plateforme fmt::fmt nlohmann_json::nlohmann_json)
