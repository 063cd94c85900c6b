# Records of the media library, their JSON files, the fillers list, the state and its lock:
# the cache's records in cache/, the files' JSON reader and writer in json/.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)

set(_zz_fillers ${CMAKE_CURRENT_LIST_DIR}/fillers.json)
file(READ ${_zz_fillers} ZIZUZE_FILLERS_JSON)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fillers_document.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/fillers_document.cpp @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zz_fillers})

set(_zz_d ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_enregistrements
  SOURCES
    ${_zz_d}/json/ecrire.cpp ${_zz_d}/json/lire.cpp
    ${_zz_d}/cache/reperes.cpp ${_zz_d}/cache/identification.cpp ${_zz_d}/cache/entree.cpp
    ${_zz_d}/cache/cache_sagas.cpp ${_zz_d}/cache/fiches_tmdb.cpp ${_zz_d}/cache/cache_enrichi.cpp ${_zz_d}/cache/cache.cpp
    ${_zz_d}/journal.cpp ${_zz_d}/reglage.cpp ${_zz_d}/plages.cpp
    ${_zz_d}/fillers.cpp ${CMAKE_CURRENT_BINARY_DIR}/fillers_document.cpp
    ${_zz_d}/tache_piste.cpp ${_zz_d}/tache_piste_json.cpp ${_zz_d}/cle.cpp
    ${_zz_d}/etat.cpp ${_zz_d}/chargement.cpp
  DEPS zizuze_plateforme zizuze_coquille zizuze_outils_media fmt::fmt nlohmann_json::nlohmann_json)
