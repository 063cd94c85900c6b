# The library's internet sources (TMDB, Wikidata) against the fake TLS server (tests/faux).
zizuze_test(test_internet_tmdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet_tmdb_test.cpp
  LIBS zizuze_mediatheque_tmdb zizuze_test_faux TIMEOUT 120
  LOT_PROPRE)
zizuze_test(test_internet_tmdb_trousseau SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet_tmdb_trousseau_test.cpp
  LIBS zizuze_mediatheque_tmdb zizuze_test_faux DBUS TIMEOUT 120)
zizuze_test(test_internet_wikidata SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet_wikidata_test.cpp
  LIBS zizuze_mediatheque_wikidata zizuze_test_faux TIMEOUT 120
  LOT_PROPRE)
zizuze_fuzz(fuzz_mediatheque_internet SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet_fuzz.cpp
  LIBS zizuze_internet zizuze_mediatheque_wikidata
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/internet_graines SECONDS 30)
