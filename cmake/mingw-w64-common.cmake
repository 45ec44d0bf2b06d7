# Shared part of the MinGW-w64 toolchain files. The including file sets
# NUMORA_MINGW_TRIPLE (the compiler prefix) and NUMORA_MINGW_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NUMORA_MINGW_PROCESSOR})

# The posix thread model: its libstdc++ has the whole thread and mutex library, and
# -static links winpthread into the program like the rest of the runtime.
find_program(CMAKE_C_COMPILER NAMES ${NUMORA_MINGW_TRIPLE}-gcc-posix ${NUMORA_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${NUMORA_MINGW_TRIPLE}-g++-posix ${NUMORA_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${NUMORA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NUMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only Windows' own DLLs at run time: the C++ runtime, libgcc and winpthread go into
# every program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# No packaged GoogleTest exists for MinGW; tests/ builds Debian's sources instead.
if(EXISTS /usr/src/googletest/googletest/CMakeLists.txt)
  set(NUMORA_GTEST_SOURCE_DIR /usr/src/googletest/googletest)
endif()
# Test lists are read when ctest runs, not after each link, so that a build needs no
# way to run Windows programs.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
