# Cross-builds the 32-bit Windows programs with MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(NUMORA_MINGW_TRIPLE i686-w64-mingw32)
set(NUMORA_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# No emulator: a 64-bit Linux kernel without 32-bit support cannot run these, so the
# tests are built and checked here but run in the 64-bit build.
