# Intro and credits markers set by hand, for an episode or its season.
set(_zz_re ${CMAKE_CURRENT_LIST_DIR})
find_package(nlohmann_json REQUIRED)
zizuze_module(mediatheque_reperes
  SOURCES ${_zz_re}/manuels.cpp
  DEPS zizuze_mediatheque_analyse zizuze_mediatheque_mod zizuze_mediatheque_enregistrements nlohmann_json::nlohmann_json)
