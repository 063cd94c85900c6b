# The library's network passes against the fake services (tests/faux).
zizuze_test(test_mediatheque_passes SOURCES ${CMAKE_CURRENT_LIST_DIR}/passes_test.cpp
  LIBS zizuze_mediatheque_passes zizuze_test_faux TIMEOUT 180)
zizuze_test(test_mediatheque_tmdb_passe SOURCES ${CMAKE_CURRENT_LIST_DIR}/tmdb_passe_test.cpp
  LIBS zizuze_mediatheque_passes zizuze_test_faux DBUS TIMEOUT 180)
zizuze_fuzz(fuzz_mediatheque_passes SOURCES ${CMAKE_CURRENT_LIST_DIR}/passes_fuzz.cpp
  LIBS zizuze_mediatheque_passes CORPUS ${CMAKE_CURRENT_LIST_DIR}/graines SECONDS 30)
# The analysis pass's identification step, then the passes after it.
zizuze_test(test_mediatheque_identification_etape SOURCES ${CMAKE_CURRENT_LIST_DIR}/identification_etape_test.cpp
  LIBS zizuze_mediatheque_analyse zizuze_mediatheque_passes zizuze_test_faux DBUS TIMEOUT 240)
