# The main page's compute work for the PC on a real media context: subtitle task chunks cut by
# the real ffmpeg, the dictation bridge against the real producer, AI summaries.
zizuze_test(test_mediatheque_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/taches_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dictee_page_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resumes_ia_test.cpp
  LIBS zizuze_mediatheque_page TIMEOUT 240)

# The real program, headless, with a real keyring: the page's commands through the command table.
if(TARGET brenza-desktop)
  zizuze_test(test_mediatheque_page_programme SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_programme_test.cpp
    LIBS zizuze_coquille zizuze_test_faux DBUS TIMEOUT 240
    DEPENDS brenza-desktop)
endif()
