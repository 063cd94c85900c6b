# Markers set by hand.
set(_zz_re ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_reperes SOURCES ${_zz_re}/manuels_test.cpp LIBS zizuze_mediatheque_reperes zizuze_test_support)
