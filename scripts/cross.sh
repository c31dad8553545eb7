# The cross builds, shared by scripts/test, test-windows and package (sourced, from the source
# tree's top). Each target has its folder (overridable), toolchain file and compiler:
#   windows      build-win32/ (PRESETUP_WIN32_BUILD_DIR)  x86, g++-mingw-w64-i686
#   windows-x64  build-win/   (PRESETUP_WIN_BUILD_DIR)    x64, g++-mingw-w64-x86-64
#   linux-arm64  build-arm64/ (PRESETUP_ARM64_BUILD_DIR)  ARM64, g++-aarch64-linux-gnu
# cross_dir TARGET: the absolute folder. cross_missing TARGET: prints the Debian package that is
# missing, or nothing. cross_build TARGET [CMAKE ARGUMENTS...] [-- BUILD TARGETS...]:
# configures the folder (Release) and builds the targets given (default: all).

cross_dir() {
  local dir
  case $1 in
    windows) dir=${PRESETUP_WIN32_BUILD_DIR:-build-win32} ;;
    windows-x64) dir=${PRESETUP_WIN_BUILD_DIR:-build-win} ;;
    linux-arm64) dir=${PRESETUP_ARM64_BUILD_DIR:-build-arm64} ;;
    *) echo "cross_dir: no cross build for $1" >&2; return 2 ;;
  esac
  realpath -m "$dir"
}

cross_missing() {
  case $1 in
    windows) command -v i686-w64-mingw32-g++ >/dev/null || echo g++-mingw-w64-i686 ;;
    windows-x64) command -v x86_64-w64-mingw32-g++ >/dev/null || echo g++-mingw-w64-x86-64 ;;
    linux-arm64) command -v aarch64-linux-gnu-g++ >/dev/null || echo g++-aarch64-linux-gnu ;;
  esac
}

cross_build() {
  local target=$1 toolchain
  shift
  case $target in
    windows) toolchain=mingw-w64-i686 ;;
    windows-x64) toolchain=mingw-w64-x86_64 ;;
    linux-arm64) toolchain=aarch64-linux-gnu ;;
  esac
  local configure=() build=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  [ $# -eq 0 ] || { shift; build=("$@"); }
  local dir
  dir=$(cross_dir "$target")
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$toolchain.cmake" \
    "${configure[@]}" >/dev/null
  if [ ${#build[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$(nproc)" --target "${build[@]}"
  else
    cmake --build "$dir" -j"$(nproc)"
  fi
}
