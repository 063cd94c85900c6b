# Subtitles: times and cues (tables), library subtitles read and cached with the real ffmpeg,
# the subtitle tasks writing beside the video.
set(_zz_st ${CMAKE_CURRENT_LIST_DIR})
zizuze_test(test_mediatheque_sous_titres_repliques SOURCES ${_zz_st}/repliques_test.cpp LIBS zizuze_mediatheque_sous_titres_srt)
zizuze_test(test_mediatheque_sous_titres_lisible SOURCES ${_zz_st}/lisible_test.cpp LIBS zizuze_mediatheque_sous_titres zizuze_test_support)
zizuze_test(test_mediatheque_sous_titres_fichiers SOURCES ${_zz_st}/fichiers_test.cpp LIBS zizuze_mediatheque_sous_titres zizuze_test_support TIMEOUT 180)
zizuze_fuzz(fuzz_mediatheque_sous_titres_srt SOURCES ${_zz_st}/srt_fuzz.cpp LIBS zizuze_mediatheque_sous_titres_srt
  CORPUS ${_zz_st}/graines_srt SECONDS 30)
if(TARGET brenza-desktop)
  zizuze_test(test_mediatheque_sous_titres_programme SOURCES ${_zz_st}/programme_test.cpp LIBS zizuze_test_support TIMEOUT 120
    DEPENDS brenza-desktop)
  # A task from the phone's request to the SRT beside the video (the LAN server's fixed ports).
  zizuze_test(test_mediatheque_sous_titres_tache_programme
    SOURCES ${_zz_st}/tache_programme_test.cpp
    LIBS zizuze_coquille zizuze_test_support LOT_PROPRE RESEAU_PROPRE ecrans_ports TIMEOUT 600
    DEPENDS brenza-desktop)
endif()
