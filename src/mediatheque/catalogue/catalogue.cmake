# The offline kernel of the catalogue build: library paths and side files, the members of
# each entry, view sequences, .nfo files, seasons, duplicates, sagas and the enriched
# record of a title. Pure computations over the records and the names library; only the
# fingerprint and the .nfo files touch the disk.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
set(_zz_m ${CMAKE_CURRENT_LIST_DIR}/..)
zizuze_module(mediatheque_catalogue
  SOURCES
    ${_zz_m}/catalogue/chemins_bibliotheque.cpp
    ${_zz_m}/catalogue/descriptif.cpp
    ${_zz_m}/catalogue/technique.cpp
    ${_zz_m}/catalogue/sequences_vues.cpp
    ${_zz_m}/nfo/nfo.cpp
    ${_zz_m}/saisons/saisons.cpp
    ${_zz_m}/doublons/doublons.cpp
    ${_zz_m}/sagas/sagas_construction.cpp
    ${_zz_m}/enrichi/enrichi_fiche.cpp
  DEPS zizuze_mediatheque_enregistrements zizuze_mediatheque_noms zizuze_coquille zizuze_plateforme
       fmt::fmt nlohmann_json::nlohmann_json)
