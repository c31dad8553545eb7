# What both Windows cross builds share (Debian's mingw-w64); the toolchain file of each
# processor sets PRESETUP_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR and includes this file.
# The programs link the C and C++ run-times statically, so no DLL has to travel with them.
set(CMAKE_SYSTEM_NAME Windows)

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
# Tests built here run under Wine on the build machine. wine64 starts 32-bit programs too
# (through the 32-bit loader of wine32), in the same prefix.
find_program(PRESETUP_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT PRESETUP_WINE64)
  find_program(PRESETUP_WINE64 NAMES wine64 wine)
endif()
if(PRESETUP_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRESETUP_WINE64})
endif()
