# 32-bit Windows build with mingw-w64. Compiled and linked only: 32-bit
# programs cannot run here, so no emulator is set.
set(RZ_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
