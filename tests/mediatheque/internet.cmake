# The own HTTPS client against the fake TLS server (tests/faux), with a test authority.
zizuze_test(test_internet_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/internet_client_test.cpp
  LIBS zizuze_mediatheque_internet zizuze_test_faux TIMEOUT 120)
