# Phone and page requests of the media library over a hand-made catalogue: posters and HLS
# segments with the real ffmpeg, corrections with their .nfo, tasks, children settings.
zizuze_test(test_mediatheque_requetes SOURCES ${CMAKE_CURRENT_LIST_DIR}/requetes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reglages_test.cpp
  LIBS zizuze_mediatheque_requetes TIMEOUT 600)
zizuze_fuzz(fuzz_mediatheque_requetes SOURCES ${CMAKE_CURRENT_LIST_DIR}/requetes_fuzz.cpp
  LIBS zizuze_mediatheque_requetes CORPUS ${CMAKE_CURRENT_LIST_DIR}/graines SECONDS 30)
zizuze_test(test_mediatheque_requetes_wikidata SOURCES ${CMAKE_CURRENT_LIST_DIR}/wikidata_test.cpp
  LIBS zizuze_mediatheque_requetes zizuze_test_faux TIMEOUT 120
  LOT_PROPRE)
