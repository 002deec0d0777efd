# The floors of the system, bottom up: the engine; the audio library and
# input beside each other; the framework; the game (its systems in an order
# of their own) and the launcher; the tools. A library uses only its own
# floor and those below it. In particular the framework knows nothing of the
# game: a game system joins the frame loop through its registration
# (framework/gamesystem.h), never by being named in the framework.
#
#   rz_framework_library(<target>...)  marks a library of the framework layer
#   rz_game_library(<name> SOURCES <files...> [SEES <systems...>]
#                   [PRIVATE_FOLDERS <folders...>] [LIBS <libs...>])
#                                      declares the static library of one game
#                                      system: its own folder and its
#                                      PRIVATE_FOLDERS (relative to it) are
#                                      private, its include/ folder (its face,
#                                      the headers other systems include) is
#                                      public, and it sees the faces of the
#                                      game systems it names in SEES; it links
#                                      the framework and LIBS. The targets the
#                                      folder declares after it, and those of
#                                      its subfolders (the system's own tests),
#                                      see the private folders too
#   rz_game_sees(<target> PUBLIC|PRIVATE <systems...>)
#                                      gives <target> the faces of game systems
#   rz_check_layers()                  run once at the end of the top-level
#                                      CMakeLists.txt: fails the configuration
#                                      when a framework library links a game
#                                      library, has a game folder among its
#                                      include directories, or one of its
#                                      sources includes a header by a path
#                                      into game/; or when a library of a
#                                      game system has among its include
#                                      directories (with all it links) a
#                                      folder of another system other than
#                                      its face, or the face of a system
#                                      that is not below it in the order;
#                                      or when a source or header of a game
#                                      library includes, by a path relative
#                                      to itself ("../ai/enemy.h"), a file
#                                      of another system other than its face,
#                                      or the face of a system not below it
#
#   rz_layer_floor(<name> FOLDERS <folders...> [SEES <floors...>])
#   rz_game_system(<name> FOLDERS <folders...> [SEES <systems...>])
#                                      one floor of the house (below) or one
#                                      game system in the game's order
#
# rz_check_layers() also registers the CTest test layer_symbols, which reads
# the built libraries: every name a library leaves undefined and another
# library defines must be defined on the library's own floor or one it sees,
# and its include directories (with all it links) may name no folder of a
# floor it does not see. Names in the game systems' order are reported, and
# fail the test with RZ_LAYERS_GAME_ORDER_STRICT on. Libraries of tests and
# test support and those left out of the default build are not read.
#
# The game libraries reference each other (the hero reads weapons, weapons
# read the hero): none links another. Every consumer takes them all at once
# through the interface library quellgategame, linked whole, since their
# entity classes, resource handlers and system registrations are static
# objects that nothing names.

# The folder of this file, for the checker script beside it.
set(_RZ_LAYERS_DIR ${CMAKE_CURRENT_LIST_DIR})

define_property(TARGET PROPERTY RZ_FRAMEWORK_LAYER
  BRIEF_DOCS "Library of the framework layer: knows nothing of the game"
  FULL_DOCS "Set by rz_framework_library(); checked by rz_check_layers().")
define_property(TARGET PROPERTY RZ_GAME_LAYER
  BRIEF_DOCS "Library of one game system"
  FULL_DOCS "Set by rz_game_library(); a framework library must not reach it.")

# Folders whose code belongs to the game layer.
set(RZ_GAME_FOLDERS game CACHE INTERNAL "Folders of the game layer")

option(RZ_LAYERS_GAME_ORDER_STRICT
  "Fail the layer_symbols test when a game system uses a name of one above it" ON)

# One group of a kind (RZ_LAYER_FLOOR or RZ_GAME_SYSTEM): its name joins the
# global list <kind>S, and its folders (relative to the project) and the
# groups below it that it may use go to <kind>_<name>_FOLDERS and _SEES.
function(_rz_layer_group kind name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "FOLDERS;SEES")
  set_property(GLOBAL APPEND PROPERTY ${kind}S ${name})
  set_property(GLOBAL PROPERTY ${kind}_${name}_FOLDERS ${ARG_FOLDERS})
  set_property(GLOBAL PROPERTY ${kind}_${name}_SEES ${ARG_SEES})
endfunction()

# The floors, each with the floors below it that its libraries may use.
function(rz_layer_floor)
  _rz_layer_group(RZ_LAYER_FLOOR ${ARGN})
endfunction()

# The game systems in their order, each with the systems below it.
function(rz_game_system)
  _rz_layer_group(RZ_GAME_SYSTEM ${ARGN})
endfunction()

rz_layer_floor(engine    FOLDERS roduz)
rz_layer_floor(audio     FOLDERS audio/library SEES engine)
rz_layer_floor(input     FOLDERS input         SEES engine)
rz_layer_floor(framework FOLDERS framework     SEES engine audio input)
rz_layer_floor(game      FOLDERS ${RZ_GAME_FOLDERS} SEES engine audio input framework)
rz_layer_floor(launcher  FOLDERS launcher      SEES engine audio input framework)
# The demo data generator, the benchmark and the fuzz targets may use all.
rz_layer_floor(tools     FOLDERS sample bench fuzz SEES engine audio input framework game launcher)

# The sound layer stands beside the order: any system above common may play
# sounds, and the sound layer itself uses only common. The particle-and-stick
# physics is two systems: the collision core (the collision world and its
# queries, surfaces, the navigation grid, the level resource) stands below
# presentation, which asks it directly; the bodies stand above presentation
# (they drive animation controllers, light boxes and the 3D batcher) and
# below combat, whose grenades, pickups and shells are bodies; they read the
# weapon table through the readings combat registers (game/common). The
# debug tools sit on top.
rz_game_system(common       FOLDERS game/common)
rz_game_system(sound        FOLDERS game/sound             SEES common)
rz_game_system(collision    FOLDERS game/collision         SEES common sound)
rz_game_system(presentation FOLDERS game/presentation      SEES common sound collision)
rz_game_system(bodies       FOLDERS game/bodies            SEES common sound collision presentation)
rz_game_system(combat       FOLDERS game/combat            SEES common sound collision presentation bodies)
rz_game_system(player       FOLDERS game/player            SEES common sound collision presentation bodies combat)
rz_game_system(ai           FOLDERS game/ai                SEES common sound collision presentation bodies combat)
rz_game_system(frontend     FOLDERS game/frontend          SEES common sound collision presentation bodies combat player ai)
rz_game_system(debug        FOLDERS game/debug             SEES common sound collision presentation bodies combat player ai frontend)

function(rz_framework_library)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY RZ_FRAMEWORK_LAYER TRUE)
    set_property(GLOBAL APPEND PROPERTY RZ_FRAMEWORK_TARGETS ${target})
  endforeach()
endfunction()

function(rz_game_sees target scope)
  foreach(system IN LISTS ARGN)
    get_property(known GLOBAL PROPERTY RZ_GAME_SYSTEMS)
    if(NOT system IN_LIST known)
      message(FATAL_ERROR "rz_game_sees(${target}): no game system ${system}")
    endif()
    get_property(folders GLOBAL PROPERTY RZ_GAME_SYSTEM_${system}_FOLDERS)
    foreach(folder IN LISTS folders)
      if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/include)
        target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/${folder}/include)
      endif()
    endforeach()
  endforeach()
endfunction()

function(rz_game_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;SEES;PRIVATE_FOLDERS;LIBS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "rz_game_library(${name}): no SOURCES")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set(private ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder IN LISTS ARG_PRIVATE_FOLDERS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "rz_game_library(${name}): no folder ${folder}")
    endif()
    list(APPEND private ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  target_include_directories(${name} PRIVATE ${private})
  # The system's own tests and helper libraries, declared further down this
  # folder or in its subfolders, reach its private headers; other folders
  # see only the face.
  include_directories(${private})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  # Public: a face's headers may include the faces of systems below.
  rz_game_sees(${name} PUBLIC ${ARG_SEES})
  # The framework's headers and what its own headers need; the framework
  # itself comes, linked whole, with quellgategame (a second whole copy of
  # it on one link line would define everything twice).
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:framework,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_property(TARGET ${name} PROPERTY RZ_GAME_LAYER TRUE)
  set_property(TARGET ${name} PROPERTY RZ_GAME_PRIVATE_FOLDERS ${private})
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
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*game/")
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
  _rz_check_game_faces()
  _rz_layer_symbol_test()
endfunction()

# Sets <out> to the name of the group (floor or game system) in <groups>
# whose folder holds <path> most closely, or to "" when none does. The
# folders of group G are read from the global property <prefix>_G_FOLDERS.
function(_rz_layer_group_of path prefix groups out)
  set(best "")
  set(bestLength 0)
  foreach(group IN LISTS groups)
    get_property(folders GLOBAL PROPERTY ${prefix}_${group}_FOLDERS)
    foreach(folder IN LISTS folders)
      set(base ${CMAKE_SOURCE_DIR}/${folder})
      cmake_path(IS_PREFIX base "${path}" NORMALIZE under)
      string(LENGTH "${base}" length)
      if(under AND length GREATER bestLength)
        set(best ${group})
        set(bestLength ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sets <out> to the libraries the layer checks read: the static libraries of
# the default build, less the test doubles and fixtures (which may reach
# anything).
function(_rz_checked_libraries out)
  set(targets "")
  rz_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(checked "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(dir ${target} SOURCE_DIR)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT excluded AND NOT dir MATCHES "/(tests|testsupport)(/|$)")
      list(APPEND checked ${target})
    endif()
  endforeach()
  set(${out} "${checked}" PARENT_SCOPE)
endfunction()

# Sets <out> to the include directories <target> compiles with: its own and
# the interfaces of all it links, near and far. Generator expressions are
# left out (the framework's own folders come that way).
function(_rz_include_closure target out)
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  if(NOT dirs)
    set(dirs "")
  endif()
  set(queue ${target})
  set(visited ${target})
  while(queue)
    list(POP_FRONT queue current)
    rz_direct_links(${current} names)
    foreach(name IN LISTS names)
      if(NOT TARGET ${name} OR name IN_LIST visited)
        continue()
      endif()
      list(APPEND visited ${name})
      list(APPEND queue ${name})
      get_target_property(interface ${name} INTERFACE_INCLUDE_DIRECTORIES)
      if(interface)
        list(APPEND dirs ${interface})
      endif()
    endforeach()
  endwhile()
  list(FILTER dirs EXCLUDE REGEX "^\\$<")
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# Sets <out> to the number of the line of <file> that reads <text> (the
# first such line). Only called for a line that fails a check, so reading
# the file again costs nothing on a clean tree.
function(_rz_line_number file text out)
  file(READ ${file} content)
  string(FIND "${content}" "${text}" at)
  set(number 0)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines number)
    math(EXPR number "${number} + 1")
  endif()
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# Sets <out> to "" when <path> lies in a folder of game system <own>, or to
# why not: "a file of <other>" (a folder of <other> outside its face), "the
# face of <other>, which is not below <own>", or "" when <path> lies in the
# face of a system in <sees> or in no system at all. <ownFolders> are the
# absolute folders of <own>, tried first: most paths stay at home.
function(_rz_game_reach path own ownFolders sees systems out)
  set(${out} "" PARENT_SCOPE)
  foreach(base IN LISTS ownFolders)
    string(FIND "${path}" "${base}/" at)
    if(at EQUAL 0)
      return()
    endif()
  endforeach()
  _rz_layer_group_of("${path}" RZ_GAME_SYSTEM "${systems}" other)
  if(NOT other OR other STREQUAL own)
    return()
  endif()
  get_property(folders GLOBAL PROPERTY RZ_GAME_SYSTEM_${other}_FOLDERS)
  foreach(folder IN LISTS folders)
    set(face ${CMAKE_SOURCE_DIR}/${folder}/include)
    cmake_path(IS_PREFIX face "${path}" NORMALIZE under)
    if(under)
      if(NOT other IN_LIST sees)
        set(${out} "the face of ${other}, which is not below ${own}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  set(${out} "a private file of ${other}" PARENT_SCOPE)
endfunction()

# Sets <out> to the failures of the include lines of game library <target>
# of system <own>: its sources and the headers beside them (the folders of
# its sources, its private folders and its face) are read once each, and
# every quoted include with a folder in its path is found as the compiler
# finds it, from the including file's folder first and then through the
# library's include directories in their order ("../ai/enemy.h" from a
# subfolder can climb out of an include directory), and the file it names
# is checked with _rz_game_reach. A path without a folder in it stays in
# the including file's own folder or in an include directory, which the
# faces check covers.
# A source of the library that lies in another system's folder fails too.
function(_rz_scan_game_includes target own sees systems out)
  get_property(folders GLOBAL PROPERTY RZ_GAME_SYSTEM_${own}_FOLDERS)
  list(TRANSFORM folders PREPEND ${CMAKE_SOURCE_DIR}/)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(private ${target} RZ_GAME_PRIVATE_FOLDERS)
  if(NOT private)
    set(private ${sourceDir})
  endif()
  set(failures "")
  set(files "")
  set(dirs ${private} ${sourceDir}/include)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE file)
    _rz_game_reach("${file}" ${own} "${folders}" "${sees}" "${systems}" why)
    if(why)
      string(APPEND failures "\n  ${target} (${own}) compiles ${file}, ${why}")
      continue()
    endif()
    list(APPEND files ${file})
    cmake_path(GET file PARENT_PATH parent)
    list(APPEND dirs ${parent})
  endforeach()
  # A folder's headers are read once however many libraries share it.
  list(REMOVE_DUPLICATES dirs)
  get_property(scanned GLOBAL PROPERTY _RZ_GAME_SCANNED_FOLDERS)
  foreach(dir IN LISTS dirs)
    if(NOT dir IN_LIST scanned)
      file(GLOB headers ${dir}/*.h)
      list(APPEND files ${headers})
      set_property(GLOBAL APPEND PROPERTY _RZ_GAME_SCANNED_FOLDERS ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  _rz_include_closure(${target} searchDirs)
  foreach(file IN LISTS files)
    if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
      continue()
    endif()
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    if(NOT includes)
      continue()
    endif()
    cmake_path(GET file PARENT_PATH parent)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      set(resolved "")
      foreach(base IN ITEMS ${parent} ${searchDirs})
        cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE candidate)
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          set(resolved ${candidate})
          break()
        endif()
      endforeach()
      if(NOT resolved)
        continue()
      endif()
      _rz_game_reach("${resolved}" ${own} "${folders}" "${sees}" "${systems}" why)
      if(why)
        _rz_line_number(${file} "${line}" number)
        string(APPEND failures "\n  ${file}:${number}: ${target} (${own}) includes \"${header}\", ${why}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${failures}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a library in a game system's folder (tests
# and test support aside) compiles with a folder of another game system that
# is not that system's face (its include/ folder), or with the face of a
# system that is not below its own in the order.
function(_rz_check_game_faces)
  get_property(systems GLOBAL PROPERTY RZ_GAME_SYSTEMS)
  _rz_checked_libraries(targets)
  set_property(GLOBAL PROPERTY _RZ_GAME_SCANNED_FOLDERS "")
  set(failures "")
  set(count 0)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    _rz_layer_group_of(${dir} RZ_GAME_SYSTEM "${systems}" own)
    if(NOT own)
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_property(sees GLOBAL PROPERTY RZ_GAME_SYSTEM_${own}_SEES)
    _rz_scan_game_includes(${target} ${own} "${sees}" "${systems}" found)
    string(APPEND failures "${found}")
    _rz_include_closure(${target} dirs)
    foreach(include IN LISTS dirs)
      _rz_layer_group_of("${include}" RZ_GAME_SYSTEM "${systems}" other)
      if(NOT other OR other STREQUAL own)
        continue()
      endif()
      set(face FALSE)
      get_property(folders GLOBAL PROPERTY RZ_GAME_SYSTEM_${other}_FOLDERS)
      foreach(folder IN LISTS folders)
        set(base ${CMAKE_SOURCE_DIR}/${folder}/include)
        cmake_path(IS_PREFIX base "${include}" NORMALIZE under)
        if(under)
          set(face TRUE)
        endif()
      endforeach()
      if(NOT face)
        string(APPEND failures "\n  ${target} (${own}) includes from ${include}, a private folder of ${other}")
      elseif(NOT other IN_LIST sees)
        string(APPEND failures "\n  ${target} (${own}) includes from ${include}, the face of ${other}, which is not below ${own}")
      endif()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "Game libraries reach past the faces of other systems:${failures}")
  endif()
  message(STATUS "Layers: ${count} game libraries see other systems only through their faces, in the order")
endfunction()

# Writes the list the layer_symbols test reads (the floors, the game's order,
# and each library with its archive and all its include directories, known
# once the build is generated) and registers the test.
function(_rz_layer_symbol_test)
  if(DEFINED RZ_BUILD_TESTS AND NOT RZ_BUILD_TESTS)
    return()
  endif()
  find_program(RZ_AWK NAMES mawk gawk awk REQUIRED)
  find_program(RZ_CXXFILT NAMES c++filt llvm-cxxfilt)
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "rz_check_layers: the toolchain has no nm to list the libraries' names")
  endif()
  if(NOT RZ_CXXFILT)
    set(RZ_CXXFILT "")
  endif()
  string(ASCII 9 tab)
  set(manifest "")
  get_property(floors GLOBAL PROPERTY RZ_LAYER_FLOORS)
  foreach(floor IN LISTS floors)
    get_property(folders GLOBAL PROPERTY RZ_LAYER_FLOOR_${floor}_FOLDERS)
    get_property(sees GLOBAL PROPERTY RZ_LAYER_FLOOR_${floor}_SEES)
    list(TRANSFORM folders PREPEND ${CMAKE_SOURCE_DIR}/)
    list(JOIN sees " " sees)
    string(APPEND manifest "floor${tab}${floor}${tab}${sees}${tab}${folders}\n")
  endforeach()
  get_property(systems GLOBAL PROPERTY RZ_GAME_SYSTEMS)
  foreach(system IN LISTS systems)
    get_property(sees GLOBAL PROPERTY RZ_GAME_SYSTEM_${system}_SEES)
    list(JOIN sees " " sees)
    string(APPEND manifest "system${tab}${system}${tab}${sees}\n")
  endforeach()
  _rz_checked_libraries(targets)
  set(count 0)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    _rz_layer_group_of(${dir} RZ_LAYER_FLOOR "${floors}" floor)
    if(NOT floor)
      continue()
    endif()
    set(system "")
    if(floor STREQUAL "game")
      _rz_layer_group_of(${dir} RZ_GAME_SYSTEM "${systems}" system)
    endif()
    string(APPEND manifest
      "library${tab}${target}${tab}${floor}${tab}${system}${tab}$<TARGET_FILE:${target}>${tab}"
      "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/libraries.txt CONTENT "${manifest}")
  set(strict 0)
  if(RZ_LAYERS_GAME_ORDER_STRICT)
    set(strict 1)
  endif()
  add_test(NAME layer_symbols
           COMMAND ${RZ_AWK} -v nm=${CMAKE_NM} -v cxxfilt=${RZ_CXXFILT} -v strict=${strict}
                   -f ${_RZ_LAYERS_DIR}/rzlayersymbols.awk ${CMAKE_BINARY_DIR}/layers/libraries.txt)
  message(STATUS "Layers: layer_symbols reads ${count} libraries")
endfunction()
