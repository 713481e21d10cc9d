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
  kalvory_register_gtest(${name} LABELS ${labels})
  kalvory_precompile_test_headers(${name})
endfunction()

# kalvory_register_gtest(<target> LABELS <labels...> [ENVIRONMENT <VAR=value...>])
# Registers a GoogleTest program with CTest. With KALVORY_TEST_SHARDS at 0,
# every case is a CTest test of its own, listed when the tests run (not after
# every link, so a build that is not tested pays nothing). With N > 0, the
# program runs as N shards (GoogleTest's own sharding): one process per shard
# instead of one per case, which is what the sanitized run wants, where
# starting a process (and Qt in it) costs more than most cases.
function(kalvory_register_gtest target)
  cmake_parse_arguments(ARG "" "" "LABELS;ENVIRONMENT" ${ARGN})
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(KALVORY_TEST_SHARDS GREATER 0)
    math(EXPR last "${KALVORY_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${target}.shard${index} COMMAND ${target})
      set_tests_properties(${target}.shard${index} PROPERTIES ${properties})
      set_property(TEST ${target}.shard${index} APPEND PROPERTY ENVIRONMENT
                   GTEST_TOTAL_SHARDS=${KALVORY_TEST_SHARDS} GTEST_SHARD_INDEX=${index})
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties})
  endif()
endfunction()
