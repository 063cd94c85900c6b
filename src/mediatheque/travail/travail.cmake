# The library's work thread, the recursive folder watch and the tools installation thread
# (mediatheque_travail). The pass itself is installed by the program.
find_package(fmt REQUIRED)
set(_zz_tr ${CMAKE_CURRENT_LIST_DIR})
zizuze_module(mediatheque_travail
  SOURCES ${_zz_tr}/fil_travail.cpp ${_zz_tr}/surveillance.cpp
  DEPS zizuze_mediatheque_enregistrements zizuze_mediatheque_catalogue zizuze_lecteur zizuze_cadre_interfaces zizuze_coquille
       zizuze_plateforme fmt::fmt)
