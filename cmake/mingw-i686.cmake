# Cross-builds the 32-bit Windows programs with MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(NUMORA_MINGW_TRIPLE i686-w64-mingw32)
set(NUMORA_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# ctest runs the Windows test programs under the 32-bit Wine (Debian's wine32), in a
# 32-bit prefix of the build folder's own, as a 32-bit Windows would run them.
find_program(NUMORA_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NUMORA_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32
    WINEDEBUG=-all ${NUMORA_WINE32})
endif()
