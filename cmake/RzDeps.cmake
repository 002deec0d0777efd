# Third-party libraries as imported targets:
#   rz::png     libpng 1.6 with zlib (all builds)
#   rz::freetype  FreeType 2 (all builds; the Windows ones from the cache below)
#   rz::winsys  the Windows system libraries (Windows builds only)
#
# The host build uses Debian's libpng-dev. Debian packages no libpng for
# mingw-w64, so scripts/deps.sh builds it into a cache outside the tree and the
# build scripts pass that location as RZ_DEPS_PREFIX; zlib comes from Debian's
# libz-mingw-w64-dev inside the cross toolchain's root.

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_rz_triplet x86_64-w64-mingw32)
  else()
    set(_rz_triplet i686-w64-mingw32)
  endif()
  set(RZ_DEPS_PREFIX /var/cache/quellgate-deps/${_rz_triplet} CACHE PATH
      "Prefix holding include/png.h and lib/libpng.a for this target")

  # Static linking: archives only, never DLL import libraries (*.dll.a).
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

  find_path(RZ_PNG_INCLUDE_DIR png.h
            PATHS ${RZ_DEPS_PREFIX}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(RZ_PNG_LIBRARY NAMES png png16
               PATHS ${RZ_DEPS_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT RZ_PNG_INCLUDE_DIR OR NOT RZ_PNG_LIBRARY)
    message(FATAL_ERROR "libpng for ${_rz_triplet} not found under "
                        "RZ_DEPS_PREFIX=${RZ_DEPS_PREFIX}: run scripts/deps.sh")
  endif()
  find_package(ZLIB REQUIRED)

  add_library(rz::png STATIC IMPORTED GLOBAL)
  set_target_properties(rz::png PROPERTIES
    IMPORTED_LOCATION ${RZ_PNG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${RZ_PNG_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

  find_path(RZ_FREETYPE_INCLUDE_DIR ft2build.h
            PATHS ${RZ_DEPS_PREFIX}/freetype/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(RZ_FREETYPE_LIBRARY NAMES freetype
               PATHS ${RZ_DEPS_PREFIX}/freetype/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT RZ_FREETYPE_INCLUDE_DIR OR NOT RZ_FREETYPE_LIBRARY)
    message(FATAL_ERROR "FreeType for ${_rz_triplet} not found under "
                        "RZ_DEPS_PREFIX=${RZ_DEPS_PREFIX}/freetype: run scripts/deps.sh")
  endif()
  add_library(rz::freetype STATIC IMPORTED GLOBAL)
  set_target_properties(rz::freetype PROPERTIES
    IMPORTED_LOCATION ${RZ_FREETYPE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${RZ_FREETYPE_INCLUDE_DIR})

  add_library(rz::winsys INTERFACE IMPORTED GLOBAL)
  set_target_properties(rz::winsys PROPERTIES INTERFACE_LINK_LIBRARIES
    "d3dx9;d3d9;dinput8;dsound;dxguid;uuid;strmiids;ole32;oleaut32;winmm;user32;gdi32")
else()
  find_package(PNG REQUIRED)
  add_library(rz::png INTERFACE IMPORTED GLOBAL)
  set_target_properties(rz::png PROPERTIES INTERFACE_LINK_LIBRARIES PNG::PNG)
  find_package(Freetype REQUIRED)
  add_library(rz::freetype INTERFACE IMPORTED GLOBAL)
  set_target_properties(rz::freetype PROPERTIES INTERFACE_LINK_LIBRARIES Freetype::Freetype)
endif()
