# The media-library routes of the server: query checks, children's catalogue views and the
# route table itself (what phones and screens read, play and change); the making of the
# library's context the server keeps.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
set(_zz_sv ${CMAKE_CURRENT_LIST_DIR})
# The library's part in the server's starts and the main window's media commands' prelude.
zizuze_module(mediatheque_lan
  SOURCES ${_zz_sv}/contexte_ecrans.cpp
  DEPS zizuze_ecrans zizuze_mediatheque_enregistrements zizuze_mediatheque_requetes zizuze_mediatheque_travail
       zizuze_cadre zizuze_coquille)
zizuze_module(mediatheque_routes_lan
  SOURCES ${_zz_sv}/parametres.cpp ${_zz_sv}/vue_catalogue.cpp ${_zz_sv}/routes.cpp
  DEPS zizuze_mediatheque_lan zizuze_ecrans zizuze_mediatheque_requetes zizuze_mediatheque_mod zizuze_mediatheque_travail
       zizuze_mediatheque_dictee zizuze_mediatheque_reperes zizuze_mediatheque_sous_titres fmt::fmt nlohmann_json::nlohmann_json)
