# SPDX-License-Identifier: GPL-3.0-or-later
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()
