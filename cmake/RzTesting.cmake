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

# Precompiled headers of the test programs: rz_pch(<name> HEADERS
# <headers...>) makes one, an object library whose header the programs reuse
# (target_precompile_headers REUSE_FROM); it is compiled with the options
# every test program gets. Two are made, each once a build:
#   rz_gtest_pch    GoogleTest's header: every test program
#   rz_windows_pch  GoogleTest's header, <windows.h> and <d3d9.h>: the
#                   Windows programs whose sources all sit in os/win folders
#                   (each of them includes the Windows API's headers)
#
# With clang, CMake passes the precompiled header's paths behind -Xclang,
# where the compiler cache does not make them relative to the clone: every
# test source of a clone in another folder would miss it. The same options
# without -Xclang, as the compiler driver takes them, are rewritten.
# The header is made from a header of its own (<PCH_HEADER>.h, which rz_pch
# writes beside the one CMake writes) rather than CMake's: given -include X,
# the driver first looks for X.pch, which is where the header being made
# goes, so a rebuild would chain the new header onto the old one and leave a
# header that names itself as out of date.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -include <PCH_HEADER>.h -x c++-header)
endif()

function(rz_pch name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "HEADERS")
  if(TARGET ${name})
    return()
  endif()
  set(_src ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// Precompiled header for the test programs.\n")
  endif()
  add_library(${name} OBJECT ${_src})
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_compile_options(${name} PRIVATE ${RZ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  # With clang the header carries no time stamps and holds the text of every
  # file it read: built once and taken from the compiler cache in a clone in
  # another folder, it needs no file of the clone that built it (the header
  # CMake writes into the build directory), which clang would otherwise look
  # for there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_text "")
    foreach(_h IN LISTS ARG_HEADERS)
      string(APPEND _text "#include ${_h}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.h CONTENT "${_text}")
    target_compile_options(${name} PRIVATE
      "SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fmodules-embed-all-files")
  endif()
endfunction()

# rz_test_compile_settings(<target>): a test program's sources, or test code
# compiled once for several programs, compile as the test programs do: with
# GoogleTest's headers, the test options and the shared precompiled header.
function(rz_test_compile_settings target)
  set(_pch rz_gtest_pch)
  get_target_property(_type ${target} TYPE)
  if(WIN32 AND _type STREQUAL "EXECUTABLE")
    # A program whose C++ sources all sit in os/win folders takes the header
    # that holds the Windows API's too.
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    set(_windows TRUE)
    set(_any FALSE)
    foreach(_s IN LISTS _sources)
      if(_s MATCHES "\\.(cpp|cc|cxx)$")
        set(_any TRUE)
        cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY ${_dir} NORMALIZE)
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_s})
        if(NOT _rel MATCHES "(^|/)os/win/")
          set(_windows FALSE)
        endif()
      endif()
    endforeach()
    if(_any AND _windows)
      set(_pch rz_windows_pch)
    endif()
  endif()
  if(_pch STREQUAL "rz_windows_pch")
    rz_pch(rz_windows_pch HEADERS <gtest/gtest.h> <windows.h> <d3d9.h>)
  else()
    rz_pch(rz_gtest_pch HEADERS <gtest/gtest.h>)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest)
  target_compile_options(${target} PRIVATE ${RZ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM ${_pch})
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
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  rz_test_compile_settings(${name})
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
# engine, log capture, packet and chunk builders; the object library
# fwtestfixture, compiled once for all) and its include directory.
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
  set(_serial)
  if(ARG_SERIAL)
    set(_serial SERIAL)
  endif()
  rz_add_gtest(${library}_tests ${_serial} SOURCES ${_sources} INCLUDES ${_includes} LIBS ${ARG_LIBS})
  if(ARG_FRAMEWORK_FIXTURE AND TARGET ${library}_tests)
    # Objects first on the link line, as the fixture's source was before.
    target_link_libraries(${library}_tests PRIVATE fwtestfixture)
  endif()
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

# Appends to <out> the targets of the default build declared in <dir> and
# its subdirectories: those neither left out of it themselves nor in a
# directory left out of it.
function(_rz_default_targets dir out)
  set(_found ${${out}})
  get_property(_excluded DIRECTORY ${dir} PROPERTY EXCLUDE_FROM_ALL)
  if(NOT _excluded)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
      get_target_property(_type ${_t} TYPE)
      get_target_property(_off ${_t} EXCLUDE_FROM_ALL)
      if(NOT _off AND NOT _type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND _found ${_t})
      endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
      _rz_default_targets(${_sub} _found)
    endforeach()
  endif()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Sets <out> to <targets> and every target they link, near and far.
function(rz_link_closure out)
  set(_todo ${ARGN})
  set(_seen "")
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    rz_direct_links(${_t} _links)
    list(APPEND _todo ${_links})
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# rz_check_no_tests(): run at the end of the top-level CMakeLists.txt in a
# build without tests (the win32 build, which cannot run them): fails the
# configuration when its default build would compile anything made only for
# testing: a test program or library, test support, a fixture writer, a fuzz
# target, a benchmark, the sample generator's content, or GoogleTest. What the
# default build compiles is every target not left out of it, with all it
# links.
function(rz_check_no_tests)
  set(_roots "")
  _rz_default_targets(${CMAKE_SOURCE_DIR} _roots)
  rz_link_closure(_built ${_roots})
  set(_found "")
  foreach(_t IN LISTS _built)
    get_target_property(_imported ${_t} IMPORTED)
    if(_imported)
      continue()
    endif()
    get_target_property(_dir ${_t} SOURCE_DIR)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_dir})
    if(_t MATCHES "^gtest" OR _rel MATCHES "(^|/)(tests|testsupport|fuzz|bench|sample|selftest)(/|$)"
       OR _rel MATCHES "^\\.\\.")
      list(APPEND _found "${_t} (${_rel})")
    endif()
  endforeach()
  if(_found)
    list(JOIN _found "\n  " _found)
    message(FATAL_ERROR "RZ_BUILD_TESTS is off, yet the default build compiles what only tests use:\n  ${_found}")
  endif()
  list(LENGTH _roots _count)
  message(STATUS "No tests: the default build's ${_count} targets compile nothing made for testing")
endfunction()
