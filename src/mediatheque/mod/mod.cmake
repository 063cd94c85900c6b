# The catalogue build and rebuild, the page views and the small reads other modules use
# (mediatheque_mod); the page commands and the main page's callback (mediatheque_commandes).
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
set(_zz_mod ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_mod
  SOURCES ${_zz_mod}/construction.cpp ${_zz_mod}/objets_video.cpp ${_zz_mod}/series.cpp ${_zz_mod}/enrichissement.cpp ${_zz_mod}/reconstruction.cpp ${_zz_mod}/vues.cpp ${_zz_mod}/operations.cpp
  DEPS zizuze_mediatheque_catalogue zizuze_mediatheque_enregistrements zizuze_mediatheque_tmdb zizuze_mediatheque_analyse_chapitres
       zizuze_mediatheque_noms zizuze_coquille zizuze_plateforme OpenSSL::Crypto fmt::fmt nlohmann_json::nlohmann_json)
zizuze_module(mediatheque_commandes
  SOURCES ${_zz_mod}/commandes.cpp
  DEPS zizuze_mediatheque_mod zizuze_mediatheque_reperes zizuze_mediatheque_requetes zizuze_mediatheque_travail zizuze_outils_media zizuze_ecrans zizuze_mediatheque_lan
       zizuze_cadre fmt::fmt nlohmann_json::nlohmann_json)
