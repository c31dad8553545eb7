# The cross builds, shared by scripts/test, test-windows and package (sourced, from the source
# tree's top). Each target's line in cmake/stub_targets.txt gives its folder (and the variable
# that moves it), toolchain file and compiler (and the Debian package that has it).
# cross_dir TARGET: the absolute folder. cross_missing TARGET: prints the Debian package that is
# missing, or nothing. cross_build TARGET [CMAKE ARGUMENTS...] [-- BUILD TARGETS...]:
# configures the folder (Release) and builds the targets given (default: all).

# cross_field TARGET N: field N of the target's line (7 toolchain, 8 compiler, 9 package,
# 10 folder, 11 its variable); nothing for a target without a cross build.
cross_field() {
  awk -v target="$1" -v n="$2" '!/^#/ && $1 == target && $7 != "-" { print $n }' cmake/stub_targets.txt
}

cross_dir() {
  local folder variable
  folder=$(cross_field "$1" 10)
  if [ -z "$folder" ]; then
    echo "cross_dir: no cross build for $1" >&2
    return 2
  fi
  variable=$(cross_field "$1" 11)
  realpath -m "${!variable:-$folder}"
}

cross_missing() {
  local compiler
  compiler=$(cross_field "$1" 8)
  [ -z "$compiler" ] || command -v "$compiler" >/dev/null || cross_field "$1" 9
}

cross_build() {
  local target=$1 toolchain
  shift
  toolchain=$(cross_field "$target" 7)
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
