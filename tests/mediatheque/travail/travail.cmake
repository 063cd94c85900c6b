# The work thread, the folder watch (real inotify, real settle delays) and the tools thread.
zizuze_test(test_mediatheque_travail SOURCES ${CMAKE_CURRENT_LIST_DIR}/travail_test.cpp
  LIBS zizuze_mediatheque_travail TIMEOUT 180)

# The real program, headless: sharing a folder starts the watch and a pass, the commands
# answer from the library it built.
if(TARGET brenza-desktop)
  zizuze_test(test_mediatheque_travail_programme SOURCES ${CMAKE_CURRENT_LIST_DIR}/travail_programme_test.cpp
    LIBS zizuze_coquille DBUS RESEAU_PROPRE ecrans_ports TIMEOUT 240
    DEPENDS brenza-desktop)
endif()
