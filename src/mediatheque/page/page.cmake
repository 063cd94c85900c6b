# The main page's compute work for the PC (mediatheque_page): subtitle tasks asked by phones,
# the dictation bridge's page side, AI summaries; with their commands.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
set(_zz_pg ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_page
  SOURCES ${_zz_pg}/taches_page.cpp ${_zz_pg}/dictee_page.cpp ${_zz_pg}/resumes_ia.cpp ${_zz_pg}/commandes_page.cpp
  DEPS zizuze_mediatheque_mod zizuze_mediatheque_catalogue zizuze_mediatheque_noms zizuze_mediatheque_dictee
       zizuze_outils_media zizuze_ecrans zizuze_mediatheque_lan zizuze_cadre zizuze_coquille fmt::fmt nlohmann_json::nlohmann_json)
