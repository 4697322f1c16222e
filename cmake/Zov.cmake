# Helpers shared by every folder's CMakeLists.txt.

# zov_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the project root ("base/QSort.h").
function(zov_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # A clean build spends most of its time in code generation under the sanitizers; sources
  # of one library share their headers and inline code, so a unit of several compiles in
  # well under the sum of its parts. Names in a source's anonymous namespace must be its own.
  # The fixtures stay one object per source: a test links only the fixture objects it uses.
  if(ZOV_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# zov_add_folder_sources(<target> <label> <source>...): adds one folder's sources to a library
# that several folders make together. In a unity build they make units of up to eight of that
# folder's own sources, as a library of the folder alone would, so names in one source's
# anonymous namespace meet only the folder's others.
function(zov_add_folder_sources target label)
  target_sources(${target} PRIVATE ${ARGN})
  if(ZOV_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    set(index 0)
    foreach(source ${ARGN})
      math(EXPR unit "${index} / 8")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${label}_${unit}")
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
endfunction()

# zov_add_game_sources(<label> <source>...): adds a game folder's sources to zov_game_logic.
function(zov_add_game_sources label)
  zov_add_folder_sources(zov_game_logic ${label} ${ARGN})
endfunction()

# zov_add_app_sources(<label> <source>...): adds a folder's sources to zov_app.
function(zov_add_app_sources label)
  zov_add_folder_sources(zov_app ${label} ${ARGN})
endfunction()

# The tests draw on Mesa's software rasterizer into small targets: on the calling thread it
# draws them faster than its pool of one thread per core, which spends the frame handing out
# tiles and waiting for them (a fuzzed run of the whole program a quarter faster, with less
# processor time in all). The pictures are the same either way.
set(ZOV_TEST_GL_ENV "LP_NUM_THREADS=0")

# The tests' own code (the test programs, the corpus runners, the precompiled header they share)
# builds without debug info: under the sanitizers its line tables were about a quarter of the
# tests' compile time. The game's libraries and the fixtures keep theirs, so a sanitizer's report
# names the file and line in the code under test; a frame in a test's own code shows its
# function. ZOV_TEST_DEBUG_INFO=ON gives the tests' code the build type's debug info again (to
# step through a test in a debugger).
option(ZOV_TEST_DEBUG_INFO "Debug info for the tests' own code as for the libraries" OFF)
if(ZOV_TEST_DEBUG_INFO)
  set(ZOV_TEST_CODE_OPTIONS "")
else()
  set(ZOV_TEST_CODE_OPTIONS -g0)
endif()

# zov_add_test(<name> SOURCES ... [DEPS ...] [NO_LEAK_CHECK] [LABELS ...] [COST <seconds>]
#              [OPTIMISED ...])
# COST: about how long the test runs; CTest starts the long ones first, so that on a small
# machine none of them is left running alone at the end.
# OPTIMISED: sources (also listed in SOURCES) whose own checks compute heavily, a brute-force
# reference or a walk of a whole structure after every step: they are optimised as the
# libraries are, as a unit of their own (without the precompiled header, which is unoptimised).
# Not optimised, such a check took most of its program's run.
# One GoogleTest executable, registered with CTest as one test. NO_LEAK_CHECK is for
# executables that open a GL context: the driver's own allocations are reported at exit.
function(zov_add_test name)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "COST" "SOURCES;DEPS;LABELS;OPTIMISED" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers cost seconds per file; every test compiles them once, precompiled.
  if(NOT TARGET zov_test_pch)
    add_library(zov_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
    target_link_libraries(zov_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(zov_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_options(zov_test_pch PRIVATE -O0 ${ZOV_TEST_CODE_OPTIONS})
  endif()
  target_precompile_headers(${name} REUSE_FROM zov_test_pch)
  # Test sources share most of their headers and the code the assertion macros expand to:
  # compiled as one unit per test program they build in well under half the time (each
  # further unit generates the shared inline code again). Helpers in a test's anonymous
  # namespace need names of their own. The tests' own code is not optimised (the
  # libraries under test are): a fifth of its compile time went to optimising assertions.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${name} PRIVATE -O0 ${ZOV_TEST_CODE_OPTIONS})
  if(ARG_OPTIMISED)
    set_source_files_properties(${ARG_OPTIMISED} TARGET_DIRECTORY ${name} PROPERTIES
      COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "${ZOV_TEST_GL_ENV}")
  if(ARG_NO_LEAK_CHECK)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  else()
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${ARG_LABELS}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# zov_add_fuzzer(<name> SOURCE <file> [<more files>...] CORPUS <dir> [DEPS ...] [COST <seconds>])
# The first file defines LLVMFuzzerTestOneInput. It always builds as an ordinary test that runs
# every file of the seed corpus once; with ZOV_FUZZ (clang) it also builds <name>_fuzz,
# a libFuzzer binary for long runs.
# The seed folder must exist and hold a file; its path is written to
# <build>/fuzz-seeds/<name>, where scripts/fuzz.sh finds the seeds CTest runs.
function(zov_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN;DICT;COST" "SOURCE;DEPS" ${ARGN})
  file(GLOB_RECURSE seeds LIST_DIRECTORIES false "${ARG_CORPUS}/*")
  if(NOT IS_DIRECTORY "${ARG_CORPUS}" OR NOT seeds)
    message(FATAL_ERROR "fuzzer ${name}: no seeds in ${ARG_CORPUS}")
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz-seeds/${name}" "${ARG_CORPUS}\n")
  # MAX_LEN: the longest input the entry reads; scripts/fuzz.sh passes it to libFuzzer.
  if(ARG_MAX_LEN)
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz-seeds/${name}.max_len" "${ARG_MAX_LEN}\n")
  else()
    file(REMOVE "${CMAKE_BINARY_DIR}/fuzz-seeds/${name}.max_len")
  endif()
  # DICT: a libFuzzer dictionary of the format's tokens; scripts/fuzz.sh passes it on.
  if(ARG_DICT)
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz-seeds/${name}.dict" "${ARG_DICT}\n")
  else()
    file(REMOVE "${CMAKE_BINARY_DIR}/fuzz-seeds/${name}.dict")
  endif()
  if(NOT TARGET zov_fuzz_corpus_main)
    add_library(zov_fuzz_corpus_main OBJECT ${PROJECT_SOURCE_DIR}/tests/fixtures/FuzzCorpusMain.cpp)
    target_compile_options(zov_fuzz_corpus_main PRIVATE ${ZOV_TEST_CODE_OPTIONS})
  endif()
  add_executable(${name}_corpus ${ARG_SOURCE} $<TARGET_OBJECTS:zov_fuzz_corpus_main>)
  target_compile_options(${name}_corpus PRIVATE ${ZOV_TEST_CODE_OPTIONS})
  target_link_libraries(${name}_corpus PRIVATE ${ARG_DEPS})
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus ${ARG_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;${ZOV_TEST_GL_ENV}")
  if(ARG_COST)
    set_tests_properties(${name}_corpus PROPERTIES COST ${ARG_COST})
  endif()
  if(ZOV_FUZZ)
    add_executable(${name}_fuzz ${ARG_SOURCE})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# zov_add_subfolders(<folder>...): add_subdirectory for each that has a CMakeLists.txt.
function(zov_add_subfolders)
  foreach(folder ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()
