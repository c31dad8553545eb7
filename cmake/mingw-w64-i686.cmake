# Cross-build for 32-bit (x86) Windows with Debian's mingw-w64 (package g++-mingw-w64-i686),
# whose programs run on x86, x64 and ARM64 Windows alike:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PRESETUP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Every processor that runs Windows 8 or later has SSE2, which the codecs' vector steps use; its
# double arithmetic (not the x87's wider registers) rounds as on every other host, so the LH5
# cost model chooses the same as there.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
