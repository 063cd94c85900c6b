# Dictation: recording checks, the local service (a fake on loopback), the page bridge.
set(_zz_di ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_dictee SOURCES ${_zz_di}/dictee_test.cpp LIBS zizuze_mediatheque_dictee zizuze_test_support
  RESEAU_PROPRE ports_libres TIMEOUT 120)
zizuze_fuzz(fuzz_mediatheque_dictee_wav SOURCES ${_zz_di}/dictee_fuzz.cpp LIBS zizuze_mediatheque_dictee
  CORPUS ${_zz_di}/graines_wav SECONDS 20)
