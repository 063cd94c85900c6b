# The library's internet sources, over the own HTTPS client (src/internet).
zizuze_pkg(Fmt fmt)
zizuze_pkg(NlohmannJson nlohmann_json)

# The TMDB key and requests.
zizuze_module(mediatheque_tmdb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tmdb.cpp
  DEPS zizuze_internet zizuze_trousseau zizuze_coquille zizuze_plateforme PkgConfig::Fmt PkgConfig::NlohmannJson)

# The Wikidata client and title record (names toolkit: normalised titles, age ratings).
zizuze_module(mediatheque_wikidata
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wikidata.cpp ${CMAKE_CURRENT_LIST_DIR}/wikidata_fiche.cpp
  DEPS zizuze_internet zizuze_mediatheque_noms zizuze_coquille PkgConfig::Fmt PkgConfig::NlohmannJson)
