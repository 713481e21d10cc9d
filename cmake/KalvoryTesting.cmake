# SPDX-License-Identifier: GPL-3.0-or-later
# kalvory_precompile_test_headers(<target>)
# Every test source includes GoogleTest; compiling it once per test program
# instead of once per source saves most of a test file's compile time.
function(kalvory_precompile_test_headers target)
  if(KALVORY_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
  endif()
endfunction()

# kalvory_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per library; every case is registered with CTest.
function(kalvory_add_test name)
  if(NOT KALVORY_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KALVORY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(labels core)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  # The cases are listed when the tests run, not after every link: a build
  # that is not tested (and every relink under the sanitizers) pays nothing.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}")
  kalvory_precompile_test_headers(${name})
endfunction()
