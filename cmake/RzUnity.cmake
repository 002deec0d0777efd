# Unity builds: a target's C++ sources compiled a few at a time as one unit,
# so the headers they share are parsed once per unit instead of once per file.
#
# Which targets and files take part is said with CMake's own properties:
# CMAKE_UNITY_BUILD (on here, see RZ_UNITY_BUILD) gives every target made
# after it UNITY_BUILD on; a target that is faster without sets UNITY_BUILD
# off, a source that cannot share a unit sets SKIP_UNITY_BUILD_INCLUSION, and
# UNITY_BUILD_BATCH_SIZE sets how many sources make one unit.
#
# The units themselves are written here and not by CMake: CMake 3.25 names
# each source in a unit by its absolute path, so the same commit in a clone
# in another folder gives units of other contents and misses the compiler
# cache (scripts/build.sh). These units name their sources relative to the
# unit, which is the same text in every clone whose build directory sits at
# the same place inside it.

include(RzUnitySkip)

# The C++ sources of <target> that may join a unit, as absolute paths, in
# <out>.
function(_rz_unity_candidates target out)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_src_dir ${target} SOURCE_DIR)
  set(_list)
  foreach(_s IN LISTS _srcs)
    if(NOT _s MATCHES "\\.(cpp|cc|cxx)$" OR _s MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY ${_src_dir} NORMALIZE)
    get_source_file_property(_skip ${_s} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(_gen ${_s} TARGET_DIRECTORY ${target} GENERATED)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_s})
    # Sources under os/win include <windows.h>, whose declarations clash
    # with the project's own names (FreeResource) when a source before them
    # in the unit declared those first: they are compiled alone.
    if(_rel MATCHES "(^|/)os/win/")
      set(_skip ON)
    endif()
    if(NOT _skip AND NOT _gen AND NOT _rel IN_LIST RZ_UNITY_SKIP)
      list(APPEND _list ${_s})
    endif()
  endforeach()
  set(${out} ${_list} PARENT_SCOPE)
endfunction()

# Writes <file> with <text> unless it already holds it, so configuring again
# recompiles nothing.
function(_rz_unity_write file text)
  if(EXISTS ${file})
    file(READ ${file} _old)
    if(_old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# Writes the units of one target and compiles them in place of its sources.
function(_rz_unity_target target)
  get_target_property(_bin_dir ${target} BINARY_DIR)
  get_target_property(_batch ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT _batch)
    set(_batch 8)
  endif()
  set(_dir ${_bin_dir}/rz_unity/${target})
  _rz_unity_candidates(${target} _candidates)
  set(_members)
  foreach(_s IN LISTS _candidates)
    # A source that belongs to two targets is compiled alone in both: a
    # source marked as part of a unit is no longer compiled by itself, for
    # every target of its directory.
    get_property(_uses GLOBAL PROPERTY _RZ_UNITY_USES_${_s})
    if(_uses EQUAL 1)
      list(APPEND _members ${_s})
    endif()
  endforeach()
  # CMake's own unity build stays off: the units below take its place.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  list(LENGTH _members _count)
  if(_count LESS 2)
    return()
  endif()
  set(_head "// Made by cmake/RzUnity.cmake: sources of ${target} compiled as one unit.\n")
  set(_unit 0)
  set(_text "${_head}")
  set(_in 0)
  foreach(_s IN LISTS _members)
    file(RELATIVE_PATH _rel ${_dir} ${_s})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
    if(_in EQUAL _batch)
      _rz_unity_write(${_dir}/unity_${_unit}.cpp "${_text}")
      target_sources(${target} PRIVATE ${_dir}/unity_${_unit}.cpp)
      math(EXPR _unit "${_unit} + 1")
      set(_text "${_head}")
      set(_in 0)
    endif()
  endforeach()
  if(_in GREATER 0)
    _rz_unity_write(${_dir}/unity_${_unit}.cpp "${_text}")
    target_sources(${target} PRIVATE ${_dir}/unity_${_unit}.cpp)
  endif()
  set_source_files_properties(${_members} TARGET_DIRECTORY ${target}
                              PROPERTIES HEADER_FILE_ONLY ON)
  # GCC takes a source included into a unit for a header and reports each
  # type of its anonymous namespace that a named type uses; in the source's
  # own unit, as here, that is harmless.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The targets of the project whose UNITY_BUILD is on, in <out>.
function(_rz_unity_collect out)
  set(_all "")
  rz_targets_below(${CMAKE_SOURCE_DIR} _all)
  set(_list "")
  foreach(_t IN LISTS _all)
    get_target_property(_type ${_t} TYPE)
    get_target_property(_on ${_t} UNITY_BUILD)
    if(_on AND _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      list(APPEND _list ${_t})
    endif()
  endforeach()
  set(${out} ${_list} PARENT_SCOPE)
endfunction()

# rz_unity_apply(): the units of every target whose UNITY_BUILD is on. Called
# once, at the end of the top-level CMakeLists.txt, after all targets exist.
function(rz_unity_apply)
  set(_targets)
  _rz_unity_collect(_targets)
  foreach(_t IN LISTS _targets)
    _rz_unity_candidates(${_t} _candidates)
    foreach(_s IN LISTS _candidates)
      get_property(_uses GLOBAL PROPERTY _RZ_UNITY_USES_${_s})
      if(NOT _uses)
        set(_uses 0)
      endif()
      math(EXPR _uses "${_uses} + 1")
      set_property(GLOBAL PROPERTY _RZ_UNITY_USES_${_s} ${_uses})
    endforeach()
  endforeach()
  foreach(_t IN LISTS _targets)
    _rz_unity_target(${_t})
  endforeach()
endfunction()
