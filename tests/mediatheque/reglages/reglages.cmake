# The media library's set-up commands: saga corrections and the AI summaries option on a real
# media context, the TMDB key against a fake TMDB and a real gnome-keyring.
zizuze_test(test_mediatheque_reglages_sagas SOURCES ${CMAKE_CURRENT_LIST_DIR}/sagas_edition_test.cpp
  LIBS zizuze_mediatheque_reglages TIMEOUT 120)
zizuze_test(test_mediatheque_reglages_sources SOURCES ${CMAKE_CURRENT_LIST_DIR}/sources_tmdb_test.cpp
  LIBS zizuze_mediatheque_reglages zizuze_test_faux DBUS TIMEOUT 180)
