# GoogleTest for every build and the helper that declares a test executable.
#
# GoogleTest is compiled from Debian's source package inside each build, so the
# host and both Windows builds get it with their own compiler and flags.
#
# Libraries that only tests use (test support, fixture writers) are declared
# EXCLUDE_FROM_ALL: the test programs that link them build them, and a build
# without tests (RZ_BUILD_TESTS off, the win32 build) leaves them out.

set(RZ_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${RZ_GOOGLETEST_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest source not found in ${RZ_GOOGLETEST_DIR}: run scripts/deps.sh")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(INSTALL_GMOCK OFF CACHE BOOL "" FORCE)
# No test uses GoogleMock.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are included as system headers, so our warning flags do
# not report problems inside them.
add_subdirectory(${RZ_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(_rz_t gtest gtest_main)
  target_compile_options(${_rz_t} PRIVATE -w)
endforeach()

# Seconds one test executable may run (a first Wine start in a new prefix
# alone takes several).
set(RZ_TEST_TIMEOUT 300 CACHE STRING "Timeout of each test executable")

# Test sources compile at -O0: a test body is one long run of assertions,
# which the optimiser (and, on the host, the sanitizers' instrumentation of
# the optimised code) makes several times slower to compile, while the code
# under test keeps -O1. They share one precompiled GoogleTest header, made
# once a build by rz_gtest_pch with the same options (-Winvalid-pch reports
# when a test cannot use it).
set(RZ_TEST_COMPILE_OPTIONS -O0 -Winvalid-pch)

# With clang, CMake passes the precompiled header's paths behind -Xclang,
# where the compiler cache does not make them relative to the clone: every
# test source of a clone in another folder would miss it. The same options
# without -Xclang, as the compiler driver takes them, are rewritten.
# The header is made from a header of its own (rz_gtest_pch.h, beside the
# build's other generated files) rather than the one CMake writes: given
# -include X, the driver first looks for X.pch, which is where the header
# being made goes, so a rebuild would chain the new header onto the old one
# and leave a header that names itself as out of date.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(RZ_GTEST_PCH_HEADER ${CMAKE_BINARY_DIR}/rz_gtest_pch.h)
  file(CONFIGURE OUTPUT ${RZ_GTEST_PCH_HEADER} CONTENT "#include <gtest/gtest.h>\n")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -include ${RZ_GTEST_PCH_HEADER} -x c++-header)
endif()

# The shared precompiled header; made the first time rz_add_gtest runs, so it
# takes the compile options every test program gets.
function(_rz_gtest_pch)
  if(TARGET rz_gtest_pch)
    return()
  endif()
  set(_src ${CMAKE_BINARY_DIR}/rz_gtest_pch.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// Precompiled GoogleTest header for the test programs.\n")
  endif()
  add_library(rz_gtest_pch OBJECT ${_src})
  target_link_libraries(rz_gtest_pch PRIVATE GTest::gtest)
  target_compile_options(rz_gtest_pch PRIVATE ${RZ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(rz_gtest_pch PRIVATE <gtest/gtest.h>)
  # With clang the header carries no time stamps and holds the text of every
  # file it read: built once and taken from the compiler cache in a clone in
  # another folder, it needs no file of the clone that built it (the header
  # CMake writes into the build directory), which clang would otherwise look
  # for there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(rz_gtest_pch PRIVATE
      "SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fmodules-embed-all-files")
  endif()
endfunction()

# rz_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [INCLUDES <dirs...>])
#
# Builds executable <name> from SOURCES, with the extra include directories
# INCLUDES, linked with LIBS and GoogleTest's main, and registers it as a
# single CTest entry. One entry per executable rather than one per test case:
# under Wine every start of a program costs time. In the win64 build CTest
# runs it through the cross-compiling emulator (wine64). Does nothing when
# RZ_BUILD_TESTS is off (the win32 build).
# Each program runs in a working directory of its own, run/<name> beside it
# in the build tree: what it writes there (settings.cfg, sample data folders,
# read-back images) meets no other program's files when CTest runs programs
# in parallel. What a program loads from beside itself (a DLL) stays in the
# executable's directory, which Windows searches first.
# SERIAL: the program sends keys or messages to the windows it makes on the
# shared X server (xdotool, a second game instance) or switches the display to
# full screen: run alone, so no other program's window takes the keyboard
# focus or the keys meanwhile, and no other program's device meets the mode
# change.
function(rz_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SERIAL" "" "SOURCES;LIBS;INCLUDES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "rz_add_gtest(${name}): no SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rz_add_gtest(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT RZ_BUILD_TESTS)
    return()
  endif()
  _rz_gtest_pch()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_compile_options(${name} PRIVATE ${RZ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM rz_gtest_pch)
  add_test(NAME ${name} COMMAND ${name})
  set(_run ${CMAKE_CURRENT_BINARY_DIR}/run/${name})
  file(MAKE_DIRECTORY ${_run})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${_run}
    TIMEOUT ${RZ_TEST_TIMEOUT})
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  # The program's watchdog budget (QG_WATCHDOG_SECONDS, read by the running
  # game's checks), set once the directory is read, from the time-out the
  # directory finally gives the test.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _rz_watchdog_budget [[${name}]])")
endfunction()

# rz_add_library_tests(<library> SOURCES <files...> [FRAMEWORK_FIXTURE] [SERIAL]
#                      [LIBS <libs...>] [INCLUDES <dirs...>])
#
# Declares the one unit-test program of <library>, named <library>_tests,
# through rz_add_gtest: the same time-out, working directory and watchdog
# budget. FRAMEWORK_FIXTURE adds the framework's test fixture (the started
# engine, log capture, packet and chunk builders) and its include directory.
# LIBS are linked as given (the library under test among them, in the form
# its tests need, e.g. whole for its static registrations). SERIAL as for
# rz_add_gtest. A program beside it that must run alone (keys sent to its
# windows, full screen) or on its own terms is declared with rz_add_gtest.
function(rz_add_library_tests library)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "FRAMEWORK_FIXTURE;SERIAL" "" "SOURCES;LIBS;INCLUDES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rz_add_library_tests(${library}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # The library may be declared in a directory read later: checked once the
  # whole project is read.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _rz_library_tests_check [[${library}]])")
  set(_sources ${ARG_SOURCES})
  set(_includes ${ARG_INCLUDES})
  if(ARG_FRAMEWORK_FIXTURE)
    list(PREPEND _sources ${PROJECT_SOURCE_DIR}/framework/tests/fwtestfixture.cpp)
    list(PREPEND _includes ${PROJECT_SOURCE_DIR}/framework/tests)
  endif()
  set(_serial)
  if(ARG_SERIAL)
    set(_serial SERIAL)
  endif()
  rz_add_gtest(${library}_tests ${_serial} SOURCES ${_sources} INCLUDES ${_includes} LIBS ${ARG_LIBS})
endfunction()

function(_rz_library_tests_check library)
  if(NOT TARGET ${library})
    message(FATAL_ERROR "rz_add_library_tests(${library}): no such library")
  endif()
endfunction()

# A program's watchdog ends it with a report well before CTest's time-out
# would end it without one: at four fifths of the time-out, and at least a
# minute before it.
function(_rz_watchdog_budget name)
  get_test_property(${name} TIMEOUT timeout)
  math(EXPR margin "${timeout} / 5")
  if(margin LESS 60)
    set(margin 60)
  endif()
  math(EXPR budget "${timeout} - ${margin}")
  get_test_property(${name} ENVIRONMENT environment)
  if(NOT environment)
    set(environment)
  endif()
  list(APPEND environment "QG_WATCHDOG_SECONDS=${budget}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()
