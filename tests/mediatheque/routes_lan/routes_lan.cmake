# The media-library routes: the children's catalogue view and the query rules alone, then
# the real program served to curl as phone, adult, guest and child screens.
zizuze_test(test_ecrans_mediatheque SOURCES vue_catalogue_test.cpp LIBS zizuze_mediatheque_serveur)

if(TARGET brenza-desktop)
  zizuze_test(test_ecrans_mediatheque_programme SOURCES programme_test.cpp
    LIBS zizuze_coquille LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 600
    DEPENDS brenza-desktop
    DEFINITIONS FAUX_WHISPER="${CMAKE_CURRENT_SOURCE_DIR}/faux_whisper.py")
endif()
