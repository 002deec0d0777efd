# Common part of the mingw-w64 toolchain files; RZ_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR are set by the including file.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers use the POSIX thread model, which std::thread and
# std::mutex need; the default ones use the win32 model without them.
set(CMAKE_C_COMPILER   ${RZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${RZ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything is linked statically so an executable runs without DLLs beside
# it (cmake/RzDeps.cmake makes find_library skip import libraries).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
