# The catalogue build and rebuild over a fixture library, the page views against golden files,
# and the small JSON reads.
set(_zz_tm ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_mod
  SOURCES ${_zz_tm}/mod_catalogue_test.cpp ${_zz_tm}/mod_construction_test.cpp ${_zz_tm}/mod_vues_test.cpp
  LIBS zizuze_mediatheque_mod
    DEFINITIONS ZIZUZE_DONNEES_MOD="${_zz_tm}/donnees_mod")

# The page commands through the dispatcher of the real program, headless.
if(TARGET brenza-desktop)
  zizuze_test(test_mediatheque_programme SOURCES ${_zz_tm}/mod_programme_test.cpp ${_zz_tm}/catalogue_programme_test.cpp
    LIBS zizuze_coquille DBUS RESEAU_PROPRE ecrans_ports TIMEOUT 600
    DEPENDS brenza-desktop)
  # A phone's correction during a rebuild of 20,000 videos, over the LAN server's fixed port.
  zizuze_test(test_mediatheque_catalogue_telephone SOURCES ${_zz_tm}/catalogue_telephone_test.cpp
    LIBS zizuze_coquille LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 900
    DEPENDS brenza-desktop)
endif()

# The main page's callback on the headless backend.
zizuze_test(test_mediatheque_pages SOURCES ${_zz_tm}/mod_pages_test.cpp LIBS zizuze_mediatheque_commandes cadre_essai)
