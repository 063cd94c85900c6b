# The own HTTPS client (used by other subsystems too).
zizuze_pkg(OpenSSL openssl)
zizuze_pkg(Fmt fmt)
zizuze_pkg(NlohmannJson nlohmann_json)
zizuze_module(mediatheque_internet
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet.cpp ${CMAKE_CURRENT_LIST_DIR}/internet_json.cpp
          ${CMAKE_CURRENT_LIST_DIR}/internet_texte.cpp
  DEPS zizuze_coquille zizuze_plateforme PkgConfig::OpenSSL PkgConfig::Fmt PkgConfig::NlohmannJson)
# The maker's contact inside the user agent's parentheses.
set(ZIZUZE_CONTACT_AGENT "${ZIZUZE_ORIGINE_SITE}" CACHE STRING "Contact shown in the HTTP user agent")
target_compile_definitions(zizuze_mediatheque_internet PRIVATE ZIZUZE_CONTACT_AGENT="${ZIZUZE_CONTACT_AGENT}")

# The TMDB key and requests.
zizuze_module(mediatheque_tmdb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tmdb.cpp
  DEPS zizuze_mediatheque_internet zizuze_trousseau zizuze_coquille zizuze_plateforme PkgConfig::Fmt PkgConfig::NlohmannJson)

# The Wikidata client and title record (names toolkit: normalised titles, age ratings).
zizuze_module(mediatheque_wikidata
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wikidata.cpp ${CMAKE_CURRENT_LIST_DIR}/wikidata_fiche.cpp
  DEPS zizuze_mediatheque_internet zizuze_mediatheque_noms zizuze_coquille PkgConfig::Fmt PkgConfig::NlohmannJson)
