# What phones and pages ask of the media library at run time (mediatheque_requetes): folder
# and children settings, natures, AI subtitle tasks, corrections and Wikidata search, posters
# at their sizes, and HLS streaming by media id.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
set(_zz_rq ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_requetes
  SOURCES ${_zz_rq}/reglages_dossiers.cpp ${_zz_rq}/taches.cpp ${_zz_rq}/corrections.cpp ${_zz_rq}/affiches.cpp
          ${_zz_rq}/flux_media.cpp
  DEPS zizuze_mediatheque_mod zizuze_mediatheque_travail zizuze_mediatheque_wikidata zizuze_mediatheque_catalogue
       zizuze_mediatheque_noms zizuze_lecteur zizuze_outils_media zizuze_coquille zizuze_plateforme OpenSSL::Crypto
       fmt::fmt nlohmann_json::nlohmann_json)
