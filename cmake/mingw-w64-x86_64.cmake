# Cross-build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs link the C and C++ run-times statically, so no DLL has to travel with them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRESETUP_MINGW_TRIPLE x86_64-w64-mingw32)
# The "posix" flavour carries the full C++ thread library; linked statically it adds no DLL.
find_program(CMAKE_C_COMPILER NAMES ${PRESETUP_MINGW_TRIPLE}-gcc-posix ${PRESETUP_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PRESETUP_MINGW_TRIPLE}-g++-posix ${PRESETUP_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PRESETUP_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${PRESETUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Tests built here run under Wine on the build machine.
find_program(PRESETUP_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT PRESETUP_WINE64)
  find_program(PRESETUP_WINE64 NAMES wine64 wine)
endif()
if(PRESETUP_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRESETUP_WINE64})
endif()
