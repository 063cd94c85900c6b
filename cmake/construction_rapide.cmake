# What keeps the build fast as modules are added (included by cmake/zizuze.cmake).
# Every target made by zizuze_module, zizuze_test and zizuze_fuzz is compiled in unity batches
# (several sources per compiler run: headers are read and templates instantiated once per
# batch) and with a precompiled header of the heavy headers (standard library, JSON, fmt, and
# GoogleTest for tests), one shared by all the targets of a kind. A target opts out of either
# with a reason: SANS_UNITE "<why>" or SANS_PCH "<why>".
include_guard(GLOBAL)

# 32 rather than 8: a module's templates (JSON, containers of its own types) are instantiated
# and compiled once per batch, so fewer, larger batches took 13 % off the sanitizer build's
# compiler time (a module's sources now make one or two batches); the largest still takes
# under two minutes.
set(ZIZUZE_LOT_UNITE 32 CACHE STRING "Sources per unity batch (1: one compiler run per source)")
option(ZIZUZE_PCH "Precompiled headers for the heavy headers" ON)

set(ZIZUZE_PCH_MODULE
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <expected> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view>
  <thread> <utility> <vector> <nlohmann/json.hpp> <fmt/format.h>)
set(ZIZUZE_PCH_TEST ${ZIZUZE_PCH_MODULE} <gtest/gtest.h> <gmock/gmock.h>)

# The test programs' own code is not optimised in the sanitizer build (the modules they test
# are, at -Og): optimising GoogleTest's expansions took half of the test build's time and
# makes no test faster. Nor does it carry the undefined-behaviour checks, which the modules
# under test keep: in GoogleTest's and JSON's expansions they cost a fifth of the test build
# and check only the tests' own scaffolding. AddressSanitizer stays, so that a test's own
# buffers are watched too.
set(ZIZUZE_OPTIONS_TEST $<$<CONFIG:Debug>:-O0>)
if(ZIZUZE_SANITIZE)
  list(APPEND ZIZUZE_OPTIONS_TEST -fno-sanitize=undefined)
  # Nor the poisoning of each block's locals when the block ends (the use-after-scope check):
  # GoogleTest's assertions make a scope and temporaries each, and instrumenting them was a
  # quarter of the tests' compilation. Heap, global and stack-buffer checks stay, and the
  # modules keep the scope check on their own locals.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND ZIZUZE_OPTIONS_TEST -fno-sanitize-address-use-after-scope)
  endif()
endif()

# GCC collects its own heap as soon as it passes ggc-min-heapsize, at most 128 MB by default,
# and a unity batch allocates one to two gigabytes: the collections were a tenth of a batch's
# compilation. The first collection now waits until a quarter of the memory per core, at most
# 1 GB (the optimised build that `make test` runs beside the sanitizer build takes fewer jobs
# when memory is short); the compiled code is the same.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT DEFINED CACHE{ZIZUZE_TAS_GCC_KO})
  set(_tas 0)
  if(EXISTS /proc/meminfo)
    file(STRINGS /proc/meminfo _memoire REGEX "^MemTotal:")
    string(REGEX MATCH "[0-9]+" _memoire "${_memoire}")
    execute_process(COMMAND nproc OUTPUT_VARIABLE _coeurs OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_memoire AND _coeurs GREATER 0)
      math(EXPR _tas "${_memoire} / (4 * ${_coeurs})")
      if(_tas GREATER 1048576)
        set(_tas 1048576)
      endif()
    endif()
  endif()
  set(ZIZUZE_TAS_GCC_KO ${_tas} CACHE STRING "GCC's ggc-min-heapsize in kB (0: GCC's own)")
endif()
if(ZIZUZE_TAS_GCC_KO GREATER 131072)
  add_compile_options(--param=ggc-min-heapsize=${ZIZUZE_TAS_GCC_KO})
endif()

if(ZIZUZE_PCH)
  # A precompiled header is dropped where a macro it saw differs: every target sees fmt's
  # shared-library macro (Debian's fmt is a shared library) and the threads' one.
  add_compile_definitions(FMT_SHARED)
  add_compile_options(-pthread)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND ZIZUZE_LOT_UNITE GREATER 1)
  # In a unity batch each source is included, so GCC takes an anonymous-namespace type used
  # by a class (a test fixture, a member) for one leaked from a header.
  add_compile_options(-Wno-subobject-linkage)
endif()

# zizuze_accelerer(<target> <module|test|fuzz> [SANS_UNITE <why>] [SANS_PCH <why>]): what the
# helpers apply; targets made without them call it themselves (the archive engine).
function(zizuze_accelerer cible genre)
  cmake_parse_arguments(A "" "SANS_UNITE;SANS_PCH" "" ${ARGN})
  if("${A_SANS_UNITE}" STREQUAL "" AND ZIZUZE_LOT_UNITE GREATER 1)
    set_target_properties(${cible} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZIZUZE_LOT_UNITE})
  endif()
  if(genre STREQUAL "test")
    target_compile_options(${cible} PRIVATE ${ZIZUZE_OPTIONS_TEST})
  endif()
  if(NOT genre STREQUAL "module")
    # Executables get no -fPIE of CMake's (the compiler's default already makes them so), so
    # that they can share one precompiled header.
    set_target_properties(${cible} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  endif()
  # libFuzzer's own instrumentation of the fuzz entry points differs from the libraries' (in the
  # fuzz build only: the test builds compile them as plain programs).
  if(ZIZUZE_PCH AND "${A_SANS_PCH}" STREQUAL "" AND NOT (genre STREQUAL "fuzz" AND ZIZUZE_FUZZ))
    set_property(GLOBAL APPEND PROPERTY ZIZUZE_PCH_CIBLES "${cible}:${genre}")
  endif()
endfunction()

# Run once the whole tree is read, when each target's own options are known: a precompiled
# header is used only with the options it was made with, so a target with options of its own
# (archives_coeur's -O2) gets its own copy, the others share their kind's.
function(_zizuze_pch_appliquer)
  get_property(cibles GLOBAL PROPERTY ZIZUZE_PCH_CIBLES)
  get_directory_property(options_communes DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  foreach(entree IN LISTS cibles)
    string(REPLACE ":" ";" entree "${entree}")
    list(GET entree 0 cible)
    list(GET entree 1 genre)
    if(genre STREQUAL "test")
      set(entetes ${ZIZUZE_PCH_TEST})
      set(options_attendues ${options_communes} ${ZIZUZE_OPTIONS_TEST})
    else()
      set(entetes ${ZIZUZE_PCH_MODULE})
      set(options_attendues ${options_communes})
    endif()
    get_target_property(options ${cible} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    if(NOT options STREQUAL options_attendues)
      target_precompile_headers(${cible} PRIVATE ${entetes})
      continue()
    endif()
    set(proprietaire zizuze_pch_${genre})
    if(NOT TARGET ${proprietaire})
      set(source ${PROJECT_BINARY_DIR}/zizuze_pch/${genre}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// Makes the ${genre} precompiled header.\n")
      add_library(${proprietaire} OBJECT ${source})
      find_package(nlohmann_json REQUIRED)
      find_package(fmt REQUIRED)
      target_link_libraries(${proprietaire} PRIVATE nlohmann_json::nlohmann_json fmt::fmt)
      if(genre STREQUAL "test")
        find_package(GTest REQUIRED)
        target_link_libraries(${proprietaire} PRIVATE GTest::gmock)
        target_compile_options(${proprietaire} PRIVATE ${ZIZUZE_OPTIONS_TEST})
      endif()
      if(NOT genre STREQUAL "module")
        set_target_properties(${proprietaire} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      endif()
      target_precompile_headers(${proprietaire} PRIVATE ${entetes})
    endif()
    target_precompile_headers(${cible} REUSE_FROM ${proprietaire})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _zizuze_pch_appliquer)

# Seconds of variants each fuzz target tries after its corpus in the test builds.
set(ZIZUZE_REJEU_SECONDES 3 CACHE STRING "Seconds of corpus variants per fuzz target in make test")

# The fuzz targets share a budget of fuzzing time, so that `make test` stays a few minutes
# however many parsers get one: each runs its SECONDS or its share of the budget, whichever
# is less, and never under ZIZUZE_FUZZ_MINIMUM.
set(ZIZUZE_FUZZ_BUDGET 240 CACHE STRING "Seconds of fuzzing shared by all fuzz targets")
set(ZIZUZE_FUZZ_MINIMUM 10 CACHE STRING "Seconds each fuzz target runs at least")
function(_zizuze_fuzz_repartir)
  get_property(cibles GLOBAL PROPERTY ZIZUZE_FUZZ_CIBLES)
  list(LENGTH cibles n)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR part "${ZIZUZE_FUZZ_BUDGET} / ${n}")
  if(part LESS ZIZUZE_FUZZ_MINIMUM)
    set(part ${ZIZUZE_FUZZ_MINIMUM})
  endif()
  foreach(cible IN LISTS cibles)
    get_target_property(voulu ${cible} ZIZUZE_FUZZ_SECONDES)
    if(voulu LESS part)
      set_property(TARGET ${cible} PROPERTY ZIZUZE_FUZZ_DUREE ${voulu})
    else()
      set_property(TARGET ${cible} PROPERTY ZIZUZE_FUZZ_DUREE ${part})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _zizuze_fuzz_repartir)

# mold (or lld) links the many sanitizer test programs several times faster than ld.bfd.
find_program(ZIZUZE_MOLD mold)
find_program(ZIZUZE_LLD ld.lld)
if(ZIZUZE_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(ZIZUZE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
