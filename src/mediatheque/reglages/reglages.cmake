# The media library's set-up by the main page (mediatheque_reglages): AI summaries option,
# TMDB key in the secret store, saga corrections, the children's and family-video folders;
# with their commands.
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
set(_zz_rg ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_reglages
  SOURCES ${_zz_rg}/sagas_edition.cpp ${_zz_rg}/sources_tmdb.cpp ${_zz_rg}/commandes_reglages.cpp
          ${_zz_rg}/commandes_enfants.cpp
  DEPS zizuze_mediatheque_mod zizuze_mediatheque_catalogue zizuze_mediatheque_travail zizuze_mediatheque_tmdb zizuze_mediatheque_noms zizuze_trousseau
       zizuze_ecrans zizuze_mediatheque_lan zizuze_cadre zizuze_coquille fmt::fmt nlohmann_json::nlohmann_json)
