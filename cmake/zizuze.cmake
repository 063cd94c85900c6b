# Helpers shared by every module's CMakeLists.txt.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/construction_rapide.cmake)

# zizuze_pkg(<Name> <pkg-config module>...): one imported target PkgConfig::<Name>, made once.
function(zizuze_pkg nom)
  if(NOT TARGET PkgConfig::${nom})
    pkg_check_modules(${nom} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
  endif()
endfunction()

# zizuze_module(<name> SOURCES ... [DEPS ...] [SANS_UNITE <why>] [SANS_PCH <why>]): a static
# library zizuze_<name> whose headers are reached as "<folder>/<file>.hpp" from src/ (or the
# library's own include root). Modules of src/ are linked into brenza-desktop.
function(zizuze_module nom)
  cmake_parse_arguments(M "" "SANS_UNITE;SANS_PCH" "SOURCES;DEPS" ${ARGN})
  add_library(zizuze_${nom} STATIC ${M_SOURCES})
  zizuze_accelerer(zizuze_${nom} module SANS_UNITE "${M_SANS_UNITE}" SANS_PCH "${M_SANS_PCH}")
  target_include_directories(zizuze_${nom} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zizuze_${nom} PUBLIC ${M_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ZIZUZE_MODULES zizuze_${nom})
endfunction()

# zizuze_test(<name> SOURCES ... [LIBS ...] [XVFB] [DBUS] [LOCK <resource>] [RESEAU_PROPRE <port>]
#             [TIMEOUT <s>] [LABELS ...] [PARTS <n>] [DEFINITIONS ...] [DEPENDS <target>...] [LOT_PROPRE]
#             [SANS_UNITE <why>] [SANS_PCH <why>])
# One CTest test <name> that runs the cases of SOURCES; GUI tests under xvfb-run, D-Bus tests in
# their own session bus. RESEAU_PROPRE: the test serves a fixed port (or counts on a free port
# staying free), so it runs in a network namespace of its own (tests/support/reseau_propre.cpp),
# or, where the configuration found none to be had, under a CTest lock named <port>. PARTS splits a long test's cases into n CTest tests (<name>-0 ..) that
# run in parallel, through GoogleTest's own sharding. DEFINITIONS are compile definitions,
# DEPENDS what must be built before the test runs (the program it starts, a helper).
#
# The tests of one folder are one program, tests_<folder> (one link instead of one per test, and
# their sources share unity batches, so the heavy headers are read and GoogleTest's templates
# instantiated once per batch); each CTest entry names its own source files to that program's
# main() (tests/support/principal.cpp). A test keeps a program of its own when it brings its own
# main() (SANS_GTEST_MAIN), registers a global test environment (which would run for every entry
# of a shared program), or opts out of unity batches or of the precompiled header. LOT_PROPRE:
# its sources are compiled in batches of their own (names of theirs clash with its neighbours').
function(zizuze_test nom)
  cmake_parse_arguments(T "XVFB;DBUS;SANS_GTEST_MAIN;LOT_PROPRE" "LOCK;RESEAU_PROPRE;TIMEOUT;PARTS;SANS_UNITE;SANS_PCH"
    "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
  set(sources "")
  set(fichiers "")
  set(seul ${T_SANS_GTEST_MAIN})
  if(NOT "${T_SANS_UNITE}${T_SANS_PCH}" STREQUAL "")
    set(seul TRUE)
  endif()
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
    file(RELATIVE_PATH relatif ${PROJECT_SOURCE_DIR} ${source})
    list(APPEND fichiers ${relatif})
    file(STRINGS ${source} environnement_global REGEX "AddGlobalTestEnvironment")
    if(environnement_global)
      set(seul TRUE)
    endif()
  endforeach()

  if(seul)
    set(programme ${nom})
    add_executable(${programme} ${sources})
    zizuze_accelerer(${programme} test SANS_UNITE "${T_SANS_UNITE}" SANS_PCH "${T_SANS_PCH}")
    target_link_libraries(${programme} PRIVATE zizuze_test_support GTest::gmock)
    if(NOT T_SANS_GTEST_MAIN)
      target_link_libraries(${programme} PRIVATE zizuze_test_principal)
    endif()
    set(selection "")
  else()
    file(RELATIVE_PATH dossier ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${dossier}" programme)
    if(NOT TARGET ${programme})
      add_executable(${programme})
      zizuze_accelerer(${programme} test)
      set_target_properties(${programme} PROPERTIES UNITY_BUILD_MODE GROUP)
      target_link_libraries(${programme} PRIVATE zizuze_test_support GTest::gmock zizuze_test_principal)
    endif()
    target_sources(${programme} PRIVATE ${sources})
    # Unity batches of ZIZUZE_LOT_UNITE sources, each from one folder (the tests of a folder
    # share their helpers' names; other folders may use the same names for other things), or
    # of this test alone with LOT_PROPRE.
    foreach(source IN LISTS sources)
      get_source_file_property(groupe ${source} UNITY_GROUP)
      if(groupe)
        continue()
      endif()
      if(T_LOT_PROPRE)
        set(cle ${nom})
      else()
        get_filename_component(cle ${source} DIRECTORY)
        file(RELATIVE_PATH cle ${PROJECT_SOURCE_DIR} ${cle})
        string(MAKE_C_IDENTIFIER "${cle}" cle)
      endif()
      get_property(n TARGET ${programme} PROPERTY ZIZUZE_LOT_${cle})
      if("${n}" STREQUAL "")
        set(n 0)
      endif()
      math(EXPR lot "${n} / ${ZIZUZE_LOT_UNITE}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${cle}_${lot})
      math(EXPR n "${n} + 1")
      set_property(TARGET ${programme} PROPERTY ZIZUZE_LOT_${cle} ${n})
    endforeach()
    string(REPLACE ";" "," selection "${fichiers}")
    set(selection ";ZIZUZE_TESTS_FICHIERS=${selection}")
  endif()
  target_link_libraries(${programme} PRIVATE ${T_LIBS})
  if(T_DEFINITIONS)
    target_compile_definitions(${programme} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${programme} ${T_DEPENDS})
  endif()

  set(commande $<TARGET_FILE:${programme}>)
  if(T_DBUS)
    set(commande dbus-run-session -- ${commande})
  endif()
  if(T_XVFB)
    # -noreset: the server would otherwise restart (and refuse connections a moment) each time
    # its last client leaves, between two cases of one test.
    set(commande xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ${commande})
  endif()
  set(verrous ${T_LOCK})
  if(T_RESEAU_PROPRE AND ZIZUZE_RESEAU_PROPRE)
    # Outermost: the display server and the session bus share the test's namespace.
    set(commande $<TARGET_FILE:zizuze_reseau_propre> ${commande})
    add_dependencies(${programme} zizuze_reseau_propre)
  elseif(T_RESEAU_PROPRE)
    list(APPEND verrous ${T_RESEAU_PROPRE})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # GTK, WebKit and GLib keep process-wide caches that LeakSanitizer would report.
  if(T_XVFB OR T_DBUS)
    set(fuites 0)
  else()
    set(fuites 1)
  endif()
  set(environnement "ZIZUZE_SOURCES=${PROJECT_SOURCE_DIR};ZIZUZE_BUILD=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=${fuites}:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${selection}")
  if(T_PARTS)
    math(EXPR derniere "${T_PARTS} - 1")
    set(tests "")
    foreach(k RANGE ${derniere})
      add_test(NAME ${nom}-${k} COMMAND ${commande} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${nom}-${k} PROPERTIES
        ENVIRONMENT "${environnement};GTEST_TOTAL_SHARDS=${T_PARTS};GTEST_SHARD_INDEX=${k}")
      list(APPEND tests ${nom}-${k})
    endforeach()
  else()
    add_test(NAME ${nom} COMMAND ${commande} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${nom} PROPERTIES ENVIRONMENT "${environnement}")
    set(tests ${nom})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(verrous)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK "${verrous}")
  endif()
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()

  # A test of the real program (label "programme") runs a second time, as <name>_optimise,
  # against the optimised build users run (ZIZUZE_PROGRAMME_OPTIMISE), once the entry
  # compilation_optimisee has seen that build done (tests/CMakeLists.txt).
  if(ZIZUZE_PROGRAMME_OPTIMISE AND "programme" IN_LIST T_LABELS)
    foreach(t IN LISTS tests)
      get_test_property(${t} ENVIRONMENT env)
      add_test(NAME ${t}_optimise COMMAND ${commande} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${t}_optimise PROPERTIES
        ENVIRONMENT "${env};ZIZUZE_PROGRAMME=${ZIZUZE_PROGRAMME_OPTIMISE}"
        TIMEOUT ${T_TIMEOUT} LABELS optimise FIXTURES_REQUIRED programme_optimise)
      if(verrous)
        set_tests_properties(${t}_optimise PROPERTIES RESOURCE_LOCK "${verrous}")
      endif()
    endforeach()
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order.
macro(zizuze_sous_dossiers)
  file(GLOB _zz_listes RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _zz_listes)
  foreach(_zz_liste IN LISTS _zz_listes)
    get_filename_component(_zz_dossier ${_zz_liste} DIRECTORY)
    add_subdirectory(${_zz_dossier})
  endforeach()
endmacro()

# zizuze_fuzz(<name> SOURCES ... LIBS ... [CORPUS <folder>] [SECONDS <n>] [SANS_UNITE <why>])
# A fuzz target (LLVMFuzzerTestOneInput), built two ways:
# - in the test builds, linked with tests/support/rejeu_fuzz.cpp and run by CTest (label "corpus")
#   over its corpus and a few seconds of variants of it: the libraries are compiled once, by the
#   sanitizer build, and every seed is replayed by `make test`;
# - in the fuzz build (clang, -DZIZUZE_FUZZ=ON, `make fuzz`), a libFuzzer program run for a bounded
#   time from its corpus under CTest with the label "fuzz": SECONDS, or less when the fuzz budget
#   (construction_rapide.cmake) shares fewer among all targets. The corpus folder is copied so that
#   runs never write into sources.
function(zizuze_fuzz nom)
  cmake_parse_arguments(F "" "CORPUS;SECONDS;SANS_UNITE" "SOURCES;LIBS" ${ARGN})
  if(NOT ZIZUZE_FUZZ)
    # The replaying main() is compiled once, in a library of its own that every target links.
    if(NOT TARGET zizuze_rejeu_fuzz)
      add_library(zizuze_rejeu_fuzz STATIC ${PROJECT_SOURCE_DIR}/tests/support/rejeu_fuzz.cpp)
      zizuze_accelerer(zizuze_rejeu_fuzz module)
    endif()
    add_executable(${nom} ${F_SOURCES})
    zizuze_accelerer(${nom} fuzz SANS_UNITE "${F_SANS_UNITE}")
    target_link_libraries(${nom} PRIVATE ${F_LIBS} zizuze_rejeu_fuzz)
    add_test(NAME ${nom} COMMAND ${nom} --secondes ${ZIZUZE_REJEU_SECONDES} ${F_CORPUS}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${nom} PROPERTIES LABELS corpus TIMEOUT 300
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${nom} ${F_SOURCES})
  zizuze_accelerer(${nom} fuzz SANS_UNITE "${F_SANS_UNITE}")
  target_link_libraries(${nom} PRIVATE ${F_LIBS})
  target_compile_options(${nom} PRIVATE -fsanitize=fuzzer)
  target_link_options(${nom} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz ${nom})
  set_property(TARGET ${nom} PROPERTY ZIZUZE_FUZZ_SECONDES ${F_SECONDS})
  set_property(GLOBAL APPEND PROPERTY ZIZUZE_FUZZ_CIBLES ${nom})
  set(travail ${CMAKE_CURRENT_BINARY_DIR}/${nom}-corpus)
  set(graines "")
  if(F_CORPUS)
    set(graines ${F_CORPUS})
  endif()
  add_test(NAME ${nom}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
            bash -c "rm -rf '${travail}' && mkdir -p '${travail}' && { [ -z '${graines}' ] || cp -r '${graines}'/. '${travail}'/ ; } && exec \"$0\" -max_total_time=$<TARGET_PROPERTY:${nom},ZIZUZE_FUZZ_DUREE> -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 '${travail}'"
            $<TARGET_FILE:${nom}>)
  set_tests_properties(${nom} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
