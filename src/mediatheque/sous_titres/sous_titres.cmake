# Library subtitles as text (files and cached tracks), SubRip times and cues, and the
# subtitle tasks that re-time a subtitle or make one from recognised speech.
set(_zz_st ${CMAKE_CURRENT_LIST_DIR})
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
zizuze_module(mediatheque_sous_titres_srt
  SOURCES ${_zz_st}/temps_srt.cpp ${_zz_st}/repliques.cpp
  DEPS zizuze_coquille fmt::fmt)
zizuze_module(mediatheque_sous_titres
  SOURCES ${_zz_st}/lecture.cpp ${_zz_st}/lisible.cpp ${_zz_st}/recaler.cpp
  DEPS zizuze_mediatheque_sous_titres_srt zizuze_fichiers zizuze_mediatheque_mod zizuze_mediatheque_catalogue zizuze_mediatheque_enregistrements zizuze_outils_media
       zizuze_coquille zizuze_plateforme OpenSSL::Crypto fmt::fmt nlohmann_json::nlohmann_json)
zizuze_module(mediatheque_sous_titres_commandes
  SOURCES ${_zz_st}/commandes.cpp
  DEPS zizuze_mediatheque_sous_titres zizuze_ecrans zizuze_mediatheque_lan zizuze_cadre nlohmann_json::nlohmann_json)
