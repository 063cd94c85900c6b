# The library's analysis pass: its pure rules, then whole passes over libraries made by ffmpeg
# at test time (and one run as an unprivileged user, for a share whose root cannot be read).
set(_zz_an ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_analyse_calculs SOURCES ${_zz_an}/calculs_test.cpp LIBS zizuze_mediatheque_analyse TIMEOUT 120)
add_library(analyse_essai STATIC ${_zz_an}/bibliotheque_generee.cpp)
target_link_libraries(analyse_essai PUBLIC lecteur_essai zizuze_mediatheque_analyse)
zizuze_test(test_mediatheque_analyse_passe SOURCES ${_zz_an}/passe_test.cpp LIBS analyse_essai TIMEOUT 600)
add_executable(mediatheque_analyse_passe_essai ${_zz_an}/passe_essai_main.cpp)
target_link_libraries(mediatheque_analyse_passe_essai PRIVATE zizuze_mediatheque_analyse)
zizuze_test(test_mediatheque_analyse_parcours SOURCES ${_zz_an}/parcours_test.cpp LIBS analyse_essai TIMEOUT 300
    DEPENDS mediatheque_analyse_passe_essai
    DEFINITIONS PASSE_ESSAI="$<TARGET_FILE:mediatheque_analyse_passe_essai>")
zizuze_fuzz(fuzz_mediatheque_analyse_sorties SOURCES ${_zz_an}/sorties_fuzz.cpp LIBS zizuze_mediatheque_analyse_lectures
  CORPUS ${_zz_an}/graines_sorties SECONDS 30)

# The real program: sharing a folder from the main window starts the pass.
if(TARGET brenza-desktop)
  zizuze_test(test_mediatheque_analyse_programme SOURCES ${_zz_an}/programme_test.cpp
    LIBS analyse_essai LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 400
    DEPENDS brenza-desktop)
  # What a phone reads of the library over the LAN server: odd names, chapter markers, dictation.
  zizuze_test(test_mediatheque_analyse_telephone SOURCES ${_zz_an}/telephone_programme_test.cpp
    LIBS zizuze_coquille LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 600
    DEPENDS brenza-desktop)
endif()
