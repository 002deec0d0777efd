# GoogleTest for every build and the helper that declares a test executable.
#
# GoogleTest is compiled from Debian's source package inside each build, so the
# host and both Windows builds get it with their own compiler and flags.

set(RZ_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${RZ_GOOGLETEST_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest source not found in ${RZ_GOOGLETEST_DIR}: run scripts/deps.sh")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(INSTALL_GMOCK OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# SYSTEM: its headers are included as system headers, so our warning flags do
# not report problems inside them.
add_subdirectory(${RZ_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(_rz_t gtest gtest_main gmock gmock_main)
  target_compile_options(${_rz_t} PRIVATE -w)
endforeach()

# Seconds one test executable may run (a first Wine start in a new prefix
# alone takes several).
set(RZ_TEST_TIMEOUT 300 CACHE STRING "Timeout of each test executable")

# rz_add_gtest(<name> SOURCES <files...> [LIBS <libs...>])
#
# Builds executable <name> from SOURCES, linked with LIBS, GoogleTest's main
# and GoogleMock, and registers it as a single CTest entry that runs in the
# executable's own directory. One entry per executable rather than one per
# test case: under Wine every start of a program costs time. In the win64
# build CTest runs it through the cross-compiling emulator (wine64).
function(rz_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "rz_add_gtest(${name}): no SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rz_add_gtest(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>
    TIMEOUT ${RZ_TEST_TIMEOUT})
endfunction()
