# The media library's analysis pass: folder walk and entries, probes and ASS effects,
# identification and posters, intro and credits markers (sound fingerprints, black frames,
# chapter titles).
set(_zz_an ${CMAKE_CURRENT_LIST_DIR})
find_package(fmt REQUIRED)
find_package(kissfft CONFIG REQUIRED COMPONENTS SHARED)

# What the pass reads of the tools' output (ASS scripts, black-frame lines): small, fuzzed alone.
zizuze_module(mediatheque_analyse_lectures
  SOURCES ${_zz_an}/effets_ass_texte.cpp ${_zz_an}/noir_ffmpeg.cpp
  DEPS zizuze_mediatheque_noms zizuze_coquille zizuze_plateforme)

# Markers from chapter titles: the catalogue build reads them too, so they stand apart.
zizuze_module(mediatheque_analyse_chapitres
  SOURCES ${_zz_an}/chapitres.cpp
  DEPS zizuze_mediatheque_analyse_lectures zizuze_mediatheque_noms zizuze_coquille)

zizuze_module(mediatheque_analyse
  SOURCES ${_zz_an}/echecs.cpp ${_zz_an}/parcours_bibliotheque.cpp ${_zz_an}/sonde_etape.cpp ${_zz_an}/effets_ass.cpp ${_zz_an}/identification_etape.cpp
          ${_zz_an}/affiches_etape.cpp ${_zz_an}/empreintes.cpp ${_zz_an}/reperes_etape.cpp ${_zz_an}/passe.cpp
  DEPS zizuze_cadre_interfaces zizuze_mediatheque_analyse_chapitres zizuze_mediatheque_analyse_lectures zizuze_lecteur zizuze_mediatheque_passes zizuze_mediatheque_mod
       zizuze_mediatheque_enregistrements zizuze_mediatheque_catalogue zizuze_mediatheque_noms zizuze_ecrans_http
       zizuze_outils_media zizuze_coquille zizuze_plateforme kissfft::kissfft-float fmt::fmt)
