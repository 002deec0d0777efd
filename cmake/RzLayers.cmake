# The layers above the engine and their one rule: the framework knows nothing
# of the game. A game system joins the frame loop through its registration
# (framework/gamesystem.h), never by being named in the framework.
#
#   rz_framework_library(<target>...)  marks a library of the framework layer
#   rz_game_library(<name> SOURCES <files...> [SEES <folders...>] [LIBS <libs...>])
#                                      declares the static library of one game
#                                      system: its own folder and the folders
#                                      of the game systems whose interface
#                                      headers it uses (SEES, relative to the
#                                      project) are its include directories;
#                                      it links the framework and LIBS
#   rz_check_layers()                  run once at the end of the top-level
#                                      CMakeLists.txt: fails the configuration
#                                      when a framework library links a game
#                                      library, has a game folder among its
#                                      include directories, or one of its
#                                      sources includes a header by a path
#                                      into game/ or audio/game
#
# The game libraries reference each other (the hero reads weapons, weapons
# read the hero): none links another. Every consumer takes them all at once
# through the interface library quellgategame, linked whole, since their
# entity classes, resource handlers and system registrations are static
# objects that nothing names.

define_property(TARGET PROPERTY RZ_FRAMEWORK_LAYER
  BRIEF_DOCS "Library of the framework layer: knows nothing of the game"
  FULL_DOCS "Set by rz_framework_library(); checked by rz_check_layers().")
define_property(TARGET PROPERTY RZ_GAME_LAYER
  BRIEF_DOCS "Library of one game system"
  FULL_DOCS "Set by rz_game_library(); a framework library must not reach it.")

# Folders whose code belongs to the game layer.
set(RZ_GAME_FOLDERS game CACHE INTERNAL "Folders of the game layer")

function(rz_framework_library)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY RZ_FRAMEWORK_LAYER TRUE)
    set_property(GLOBAL APPEND PROPERTY RZ_FRAMEWORK_TARGETS ${target})
  endforeach()
endfunction()

function(rz_game_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;SEES;LIBS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "rz_game_library(${name}): no SOURCES")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder IN LISTS ARG_SEES)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "rz_game_library(${name}): no folder ${folder}")
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/${folder})
  endforeach()
  # The framework's headers and what its own headers need; the framework
  # itself comes, linked whole, with quellgategame (a second whole copy of
  # it on one link line would define everything twice).
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:framework,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_property(TARGET ${name} PROPERTY RZ_GAME_LAYER TRUE)
  set_property(GLOBAL APPEND PROPERTY RZ_GAME_TARGETS ${name})
endfunction()

# True in <out> when <path> lies in a folder of the game layer.
function(_rz_in_game_folder path out)
  set(result FALSE)
  foreach(folder IN LISTS RZ_GAME_FOLDERS)
    set(prefix ${CMAKE_SOURCE_DIR}/${folder})
    cmake_path(IS_PREFIX prefix "${path}" NORMALIZE under)
    if(under)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Walks the link closure of <target>; sets RZ_LAYER_VIOLATION in the caller
# to the first path that reaches a game library.
function(_rz_walk_layers target path)
  get_property(visited GLOBAL PROPERTY _RZ_LAYER_VISITED)
  if(target IN_LIST visited)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _RZ_LAYER_VISITED ${target})
  rz_direct_links(${target} names)
  foreach(name IN LISTS names)
    if(NOT TARGET ${name})
      continue()
    endif()
    get_target_property(game ${name} RZ_GAME_LAYER)
    if(game)
      set(RZ_LAYER_VIOLATION "${path} -> ${name} (game library)" PARENT_SCOPE)
      return()
    endif()
    _rz_walk_layers(${name} "${path} -> ${name}")
    if(RZ_LAYER_VIOLATION)
      set(RZ_LAYER_VIOLATION "${RZ_LAYER_VIOLATION}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(rz_check_layers)
  get_property(framework GLOBAL PROPERTY RZ_FRAMEWORK_TARGETS)
  if(NOT framework)
    message(FATAL_ERROR "rz_check_layers: no library is marked as framework")
  endif()
  set(failures "")
  foreach(target IN LISTS framework)
    # Links.
    set_property(GLOBAL PROPERTY _RZ_LAYER_VISITED "")
    set(RZ_LAYER_VIOLATION "")
    _rz_walk_layers(${target} ${target})
    if(RZ_LAYER_VIOLATION)
      string(APPEND failures "\n  ${RZ_LAYER_VIOLATION}")
    endif()
    # Include directories of its own.
    get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
    if(dirs)
      foreach(dir IN LISTS dirs)
        if(dir MATCHES "^\\$<")
          continue()
        endif()
        _rz_in_game_folder("${dir}" game)
        if(game)
          string(APPEND failures "\n  ${target} includes from ${dir}")
        endif()
      endforeach()
    endif()
    # Sources that reach a game header by a relative or rooted path.
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    file(GLOB headers ${sourceDir}/*.h)
    foreach(source IN LISTS sources headers)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE file)
      _rz_in_game_folder("${file}" game)
      if(game)
        string(APPEND failures "\n  ${target} compiles ${file}")
        continue()
      endif()
      if(NOT EXISTS ${file})
        continue()
      endif()
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*(game|audio/game)/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        cmake_path(GET file PARENT_PATH parent)
        cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${parent} NORMALIZE OUTPUT_VARIABLE resolved)
        _rz_in_game_folder("${resolved}" game)
        if(game)
          string(APPEND failures "\n  ${file} includes ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "Framework libraries reach into the game:${failures}")
  endif()
  list(LENGTH framework count)
  message(STATUS "Layers: ${count} framework libraries know nothing of the game")
endfunction()
