# The media-library routes of the LAN server: the children's catalogue view and the query rules alone, then
# the real program served to curl as phone, adult, guest and child screens.
zizuze_test(test_ecrans_mediatheque SOURCES ${CMAKE_CURRENT_LIST_DIR}/vue_catalogue_test.cpp LIBS zizuze_mediatheque_routes_lan)

if(TARGET brenza-desktop)
  zizuze_test(test_ecrans_mediatheque_programme SOURCES ${CMAKE_CURRENT_LIST_DIR}/programme_test.cpp
    LIBS zizuze_coquille LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 600
    DEPENDS brenza-desktop
    DEFINITIONS FAUX_WHISPER="${CMAKE_CURRENT_LIST_DIR}/faux_whisper.py")
endif()
