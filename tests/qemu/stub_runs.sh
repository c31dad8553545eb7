#!/usr/bin/env bash
# The ARM64 Linux stub under qemu-aarch64, with a setup made by this build's arkive
# (sfx --target linux-arm64, the stub staged from the cross build):
#   stub_runs.sh CASE BUILD_DIR QEMU CROSS_ROOT
#   list      --list names the texts and the entries, an accented name in UTF-8
#   check     --check of a setup of each method (RLE, LZH, LH5, several blocks) passes; a copy
#             cut short is damaged (exit 6) and expands nothing
#   silent    --silent runs to its end: the setup program sees its files beside it, its exit
#             code is the run's, the clean-up deletes the archive and the setup program
#   terminal  the terminal dialog, Enter through a pipe: the texts shown, the run to its end;
#             asked for, and chosen by itself where a display is named (the stub has no X window)
#   headless  the headless window with OK clicked: shown, the run to its end
# Exit code 77: skipped (qemu-aarch64 is missing).
set -euo pipefail
case=$1 build=$2 qemu=$3 root=$4
fail() { echo "FAILED ($case): $*" >&2; exit 1; }
command -v "$qemu" >/dev/null || { echo "SKIPPED: no $qemu (Debian package qemu-user)"; exit 77; }
work=$build/qemu/$case
rm -rf "$work"
mkdir -p "$work/dist"
cd "$work"
printf 'read me\n' >dist/readme.txt
printf 'acentos\n' >dist/Pré.txt
awk 'BEGIN { for (i = 0; i < 30000; i++) printf "line %d of the data, %d\n", i, i * 7919 % 10007 }' >dist/big.txt
cat >dist/install.sh <<SCRIPT
#!/bin/sh
# Records what the bootstrapper expanded beside it.
d=\$(dirname "\$0")
{ echo "started as \$(basename "\$0")"; cat "\$d/readme.txt" "\$d/Pré.txt"; wc -l <"\$d/big.txt"; } >"$work/ran.txt"
exit \${SETUP_EXIT:-0}
SCRIPT
# make_setup METHOD: setup-METHOD from dist/.
make_setup() {
  "$build/tools/arkive" sfx --target linux-arm64 -m "$1" --run install.sh -o "setup-$1" dist >/dev/null 2>&1 ||
    fail "arkive sfx --target linux-arm64 -m $1: $("$build/tools/arkive" --version)"
}
# run EXPECTED SETUP ARGS...: runs it under qemu with C: below $work/drives, its output in out.txt.
run() {
  local expected=$1 setup=$2 status=0
  shift 2
  PRESETUP_DRIVES=$work/drives timeout 120 "$qemu" -L "$root" "./$setup" "$@" >out.txt 2>&1 </dev/null ||
    status=$?
  [ "$status" = "$expected" ] || fail "$setup $*: exit code $status, not $expected: $(cat out.txt)"
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\": $(cat "$1")"; }
ran_to_its_end() {
  printf 'started as qov_s32.exe\nread me\nacentos\n30000\n' | cmp -s - ran.txt ||
    fail "the setup program saw: $(cat ran.txt 2>/dev/null)"
  # The clean-up's own files are gone.
  for f in qov.dat qov_s32.exe; do [ ! -e "drives/c/temp/$f" ] || fail "C:\\temp\\$f is still there"; done
}

case $case in
list)
  make_setup LH5
  run 0 setup-LH5 --list
  has out.txt 'Pré.txt'
  has out.txt 'qov_s32.exe'
  has out.txt '4 entries'
  # The built-in Linux texts, as the terminal shows them.
  grep -q '^text 1: [[:print:]]' out.txt || fail "text 1 unreadable: $(cat out.txt)"
  [ ! -e drives/c/temp ] || fail "--list made C:\\temp"
  ;;
check)
  for method in RLE LZH LH5; do
    make_setup $method
    run 0 setup-$method --check
    has out.txt '4 entries OK'
  done
  head -c -2000 setup-LH5 >setup-cut
  chmod +x setup-cut
  run 6 setup-cut --check
  [ ! -e drives/c/temp ] || fail "--check made C:\\temp"
  ;;
silent)
  make_setup LZH
  SETUP_EXIT=0 run 0 setup-LZH --silent
  ran_to_its_end
  SETUP_EXIT=3 run 3 setup-LZH --silent
  ;;
terminal)
  make_setup LH5
  for ui in tty ""; do
    rm -f ran.txt
    status=0
    printf '\n' | PRESETUP_UI=$ui DISPLAY=:97 PRESETUP_DRIVES=$work/drives timeout 120 "$qemu" -L "$root" ./setup-LH5 \
      >out.txt 2>&1 || status=$?
    [ "$status" = 0 ] || fail "the terminal dialog (PRESETUP_UI=$ui) ended with $status: $(cat out.txt)"
    has out.txt 'Enter: Ok'
    has out.txt '100%'
    ran_to_its_end
  done
  ;;
headless)
  make_setup LZH
  PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 1" PRESETUP_HEADLESS_LOG=$work/ui.log run 0 setup-LZH
  grep -q '^show' ui.log || fail "no window shown: $(cat ui.log)"
  ran_to_its_end
  ;;
*) fail "unknown case" ;;
esac
echo "PASSED ($case)"
