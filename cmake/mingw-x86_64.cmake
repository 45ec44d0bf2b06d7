# Cross-builds the 64-bit Windows programs with MinGW-w64:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(NUMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(NUMORA_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# ctest runs the Windows test programs under the 64-bit Wine, in a 64-bit prefix of the
# build folder's own.
find_program(NUMORA_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NUMORA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win64 WINEDEBUG=-all
    ${NUMORA_WINE64})
endif()
