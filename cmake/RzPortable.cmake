# The library graph's one rule: a portable library links nothing
# Windows-only, directly or through the libraries it links.
#
#   rz_portable(<target>...)     marks libraries as portable where they are
#                                defined (they build and are tested on the
#                                host too)
#   rz_windows_only(<target>...) marks project libraries that exist only for
#                                Windows (the Direct3D 9 driver)
#   rz_check_portable()          run once at the end of the top-level
#                                CMakeLists.txt in the Windows builds: walks
#                                the link closure of every portable library
#                                and fails the configuration when a
#                                Windows-only system library or project
#                                library is in it, naming the path to it
#
# A library may still have per-OS code in os/win and os/posix beside its
# portable code, as long as its Windows side needs no more than every Windows
# program has (the C run-time and kernel32).

set(RZ_WINDOWS_ONLY_LIBRARIES
  d3d9 d3dx9 dinput8 dsound dxguid strmiids uuid ole32 oleaut32 winmm user32 gdi32
  comdlg32 comctl32 shell32 advapi32 version ddraw dxerr9
  CACHE INTERNAL "System libraries that a portable library must not link")

define_property(TARGET PROPERTY RZ_PORTABLE
  BRIEF_DOCS "Portable library: links nothing Windows-only"
  FULL_DOCS "Set by rz_portable(); checked by rz_check_portable().")
define_property(TARGET PROPERTY RZ_WINDOWS_ONLY
  BRIEF_DOCS "Library that exists only for Windows"
  FULL_DOCS "Set by rz_windows_only(); a portable library must not reach it.")

function(rz_portable)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY RZ_PORTABLE TRUE)
    set_property(GLOBAL APPEND PROPERTY RZ_PORTABLE_TARGETS ${target})
  endforeach()
endfunction()

function(rz_windows_only)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY RZ_WINDOWS_ONLY TRUE)
  endforeach()
endfunction()

# Every target declared in <dir> and the folders below it, appended to <out>.
function(rz_targets_below dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  list(APPEND found ${targets})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    rz_targets_below(${subdir} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The names of the targets and libraries that <target> links directly (its
# own link libraries and its interface's), in <out>. Generator expressions
# of the forms $<LINK_ONLY:x> (the private links of a static library) and
# $<LINK_LIBRARY:FEATURE,x,y> give x (and y); -lname and name.lib give name;
# an alias gives the target it stands for; other generator expressions are
# passed over.
function(rz_direct_links target out)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  set(names "")
  if(links)
    foreach(item IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.*)>$" "\\1" item "${item}")
      if(item STREQUAL "" OR item MATCHES "^\\$<")
        continue()
      endif()
      string(REPLACE "," ";" parts "${item}")
      foreach(name IN LISTS parts)
        if(name MATCHES "^-l(.*)$")
          set(name "${CMAKE_MATCH_1}")
        endif()
        if(name MATCHES "^(.*)\\.lib$")
          set(name "${CMAKE_MATCH_1}")
        endif()
        if(TARGET ${name})
          get_target_property(alias ${name} ALIASED_TARGET)
          if(alias)
            set(name ${alias})
          endif()
        endif()
        list(APPEND names "${name}")
      endforeach()
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Depth-first walk from <target>; <path> is how it was reached. Sets
# RZ_PORTABLE_VIOLATION in the caller's scope to the first offending path.
# Visited targets are kept in the global property _RZ_VISITED, so each is
# walked once per portable library.
function(_rz_walk_links target path)
  get_property(visited GLOBAL PROPERTY _RZ_VISITED)
  if(target IN_LIST visited)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _RZ_VISITED ${target})
  rz_direct_links(${target} names)
  foreach(name IN LISTS names)
    string(TOLOWER "${name}" lower)
    if(lower IN_LIST RZ_WINDOWS_ONLY_LIBRARIES)
      set(RZ_PORTABLE_VIOLATION "${path} -> ${name} (Windows-only system library)" PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${name})
      get_target_property(windowsOnly ${name} RZ_WINDOWS_ONLY)
      if(windowsOnly)
        set(RZ_PORTABLE_VIOLATION "${path} -> ${name} (Windows-only library)" PARENT_SCOPE)
        return()
      endif()
      _rz_walk_links(${name} "${path} -> ${name}")
      if(RZ_PORTABLE_VIOLATION)
        set(RZ_PORTABLE_VIOLATION "${RZ_PORTABLE_VIOLATION}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(rz_check_portable)
  get_property(portable GLOBAL PROPERTY RZ_PORTABLE_TARGETS)
  if(NOT portable)
    message(FATAL_ERROR "rz_check_portable: no library is marked portable")
  endif()
  set(failures "")
  foreach(target IN LISTS portable)
    set_property(GLOBAL PROPERTY _RZ_VISITED "")
    set(RZ_PORTABLE_VIOLATION "")
    _rz_walk_links(${target} ${target})
    if(RZ_PORTABLE_VIOLATION)
      string(APPEND failures "\n  ${RZ_PORTABLE_VIOLATION}")
    endif()
  endforeach()
  list(LENGTH portable count)
  if(failures)
    message(FATAL_ERROR "Portable libraries reach Windows-only libraries:${failures}")
  endif()
  message(STATUS "Library graph: ${count} portable libraries link nothing Windows-only")
endfunction()
