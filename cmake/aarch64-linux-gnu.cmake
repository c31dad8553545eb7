# Cross-build for ARM64 Linux with Debian's cross compiler (package g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The cross root holds no X libraries, so the stub has the terminal and headless window
# backends. Programs built here run on the build machine under qemu-aarch64 (package
# qemu-user), which finds the ARM64 loader and C library in the cross root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PRESETUP_CROSS_TRIPLE aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${PRESETUP_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PRESETUP_CROSS_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${PRESETUP_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PRESETUP_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(PRESETUP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRESETUP_QEMU_AARCH64} -L /usr/${PRESETUP_CROSS_TRIPLE})
endif()
# The C++ runtime and libgcc linked in, as in the x86-64 Linux programs: the stub needs only
# the C library (and the loader) of the machine it lands on.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
