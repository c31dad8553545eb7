#!/usr/bin/env bash
# The Windows bootstrapper's switches under Wine, without a window (silent runs and the
# inspections need no desktop):
#   switches.sh CASE SOURCE_DIR BUILD_DIR SETUP_PROGRAM EXIT_CODE_PROGRAM
#   silent   /S with /log: runs to its end with no window, exit 0, the log has its steps; a
#            payload folder is expanded into C:\temp and the clean-up deletes what the run
#            expanded and made, nothing that stood before (/keep keeps it);
#            the setup program's exit code (0, 1, 42, 3010) is the run's, with /passexitcode or
#            without; arguments after -- arrive intact
#   codes    the failure exit codes: cancel 1602, damaged data in the archive 1620, a
#            temporary archive that cannot be written 1603, no setup program 1603, a second
#            instance 1618, a file cut short 1620, an unknown switch 1639
#   waitall  a setup program that leaves a child running for two seconds: /waitall waits
#            for it before the clean-up, the default wait does not
#   inspect  /list and /check print to the redirected standard output, make no C:\temp;
#            /extract=DIR expands the payload there and starts nothing; /? prints the switches;
#            /check of a damaged archive exits 1620
#   integrity  a read-only qov_s32.exe planted in C:\temp is replaced, and the payload's own
#            starts; a payload that stores its files read-only leaves none of them behind,
#            run after run; a folder at an entry's name fails the run (1603), starting nothing
# Exit code 77: skipped (a tool is missing).
set -euo pipefail
case=$1 src=$2 build=$3 setup_program=$4 exit_code=$5
suite=switches
# shellcheck source=tests/wine/case_start.sh
source "$(dirname "$0")/case_start.sh"

# setup.exe from the demo payload, with the test's setup program unless "bare" is given.
make_setup() {
  cp "$src"/examples/demo/payload/{qov.txt,qov0.bmp,readme.txt,setup.inf} "$work/payload/"
  mkdir -p "$work/payload/docs"
  printf 'manual\r\n' >"$work/payload/docs/manual.txt"
  rm -f "$work/payload/qov_s32.exe"
  [ "${1:-}" = bare ] || cp "$setup_program" "$work/payload/qov_s32.exe"
  cp "$build/app/presetup.exe" "$src/examples/demo/texts.txt" "$work/"
  (cd "$work/payload" && "$wine" "$build/tools/arkive.exe" pack -m LZH ../payload.qlt ./*) >/dev/null ||
    fail "arkive pack"
  (cd "$work" && "$wine" "$build/tools/arkive.exe" sfx presetup.exe texts.txt payload.qlt setup.exe) >/dev/null ||
    fail "arkive sfx"
  rm -rf "$t" "$c/dist"
  mkdir -p "$c/dist"
  cp "$work/setup.exe" "$c/dist/setup.exe"
}
# C:\dist\setup.exe with one byte in the middle of its archive changed, in place (arkive sfx
# refuses a damaged archive): the archive ends 4 bytes before the file.
damage_setup() {
  cp "$work/setup.exe" "$c/dist/setup.exe"
  local middle=$(($(stat -c %s "$c/dist/setup.exe") - 4 - $(stat -c %s "$work/payload.qlt") / 2))
  # The byte's bits inverted: a fixed value may be the one already there, and change nothing.
  local old=$(od -An -tu1 -j "$middle" -N1 "$c/dist/setup.exe" | tr -d ' ')
  printf "\\x$(printf %02x $((old ^ 0xFF)))" | dd of="$c/dist/setup.exe" bs=1 seek=$middle conv=notrunc 2>/dev/null
}
cp "$exit_code" "$c/exit_code.exe"
# run EXPECTED_CODE ARGS...: runs C:\dist\setup.exe headless, its output in $work/out.txt;
# exit_code.exe reads its whole exit code.
run() {
  local expected=$1
  shift
  rm -f "$c/code.txt"
  (cd "$work" && PRESETUP_HEADLESS_LOG=ui.log timeout 120 "$wine" 'C:\exit_code.exe' 'C:\code.txt' \
    'C:\dist\setup.exe' "$@" >out.txt 2>err.txt) || fail "exit_code.exe"
  local status
  status=$(tr -d '\r\n' <"$c/code.txt" 2>/dev/null || echo none)
  [ "$status" = "$expected" ] || fail "setup.exe $*: exit code $status, not $expected; $(cat "$work/out.txt")"
}
has() { grep -aqF -- "$2" "$1" || fail "$1 lacks \"$2\": $(cat "$1")"; }

case $case in
silent)
  make_setup
  # What stood in C:\temp before: a file, and a folder of a payload folder's name holding one.
  mkdir -p "$t/docs"
  echo before >"$t/before.txt"
  echo mine >"$t/docs/mine.txt"
  run 0 /S '/log=C:\run.log'
  [ -e "$t/setup-marker.txt" ] || fail "the setup program did not run"
  has "$t/setup-marker.txt" 'docs\manual.txt: found'
  [ -e "$t/before.txt" ] && [ -e "$t/docs/mine.txt" ] || fail "the clean-up deleted what stood before the run"
  [ ! -e "$t/readme.txt" ] && [ ! -e "$t/docs/manual.txt" ] || fail "the clean-up left expanded files"
  [ ! -e "$t/qov.dat" ] || fail "C:\\temp\\qov.dat is still there"
  [ ! -e "$t/setup.inf" ] || fail "no clean-up"
  ! grep -aq '^show' "$work/ui.log" || fail "a window was shown"
  has "$c/run.log" 'start: C:\temp\qov_s32.exe, code 32'
  has "$c/run.log" 'delete: C:\temp\setup.inf'
  has "$c/run.log" 'exit code 0'
  rm -rf "$t/docs"
  run 0 /S /keep
  [ -e "$t/readme.txt" ] && [ -e "$t/docs/manual.txt" ] || fail "/keep did not keep the expanded files"
  rm -rf "$t/docs"
  run 0 /S
  [ ! -e "$t/docs" ] || fail "the clean-up left the folder it made"
  has "$t/setup-marker.txt" 'current folder: C:\temp'
  has "$t/setup-marker.txt" 'PRESETUP_SOURCE: C:\dist\setup.exe'
  has "$t/setup-marker.txt" 'PRESETUP_SHOW_STATE: 5'
  run 3010 -s -- /exit=3010
  run 42 /S -- /exit=42
  run 1 /S -- /exit=1
  run 3010 /SILENT /PassExitCode -- /exit=3010 'two words' 'say "hi"' 'back\slash\' ''
  for arg in 'arg: /exit=3010' 'arg: two words' 'arg: say "hi"' 'arg: back\slash\'; do has "$t/setup-marker.txt" "$arg"; done
  [ "$(grep -ac '^arg: ' "$t/setup-marker.txt")" -eq 5 ] || fail "arguments: $(cat "$t/setup-marker.txt")"
  ;;
codes)
  make_setup
  PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 2" run 1602
  rm -rf "$t"
  run 1639 /quiet
  [ ! -e "$t" ] || fail "an unknown switch made C:\\temp"
  # One byte of the packed data changed: both expansions fail.
  damage_setup
  run 1620 /S '/log=C:\broken.log'
  has "$c/broken.log" 'expansion failed: E'
  has "$c/broken.log" "expansion: the archive's data is damaged"
  has "$c/broken.log" 'message: This setup file is damaged or incomplete. Please download it again.'
  # What the failed attempts expanded before the damage went again, folders too.
  left=$(find "$t" -mindepth 1 2>/dev/null | head -5)
  [ -z "$left" ] || fail "a failed expansion left $left"
  # Cut short: data behind the program image, but no trailer.
  head -c -4 "$work/setup.exe" >"$c/dist/setup.exe"
  run 1620 /S
  # A folder where the temporary archive goes: the folder failed, not the data.
  make_setup
  mkdir -p "$t/qov.dat"
  run 1603 /S '/log=C:\folder.log'
  has "$c/folder.log" 'expansion: the disk or the folder failed'
  make_setup
  # A second run while the first one's setup program runs.
  (cd "$work" && "$wine" 'C:\exit_code.exe' 'C:\first.txt' 'C:\dist\setup.exe' /S -- /sleep=8000) &
  first=$!
  for _ in $(seq 100); do [ -e "$t/setup-marker.txt" ] && break; sleep 0.1; done
  run 1618 /S
  wait "$first"
  [ "$(tr -d '\r\n' <"$c/first.txt")" = 0 ] || fail "the first run: $(cat "$c/first.txt")"
  [ ! -e "$t/setup.inf" ] || fail "the first run did not clean up"
  make_setup bare
  run 1603 /S
  ;;
waitall)
  make_setup
  run 0 /S /waitall -- /spawn
  has "$t/child-marker.txt" 'setup.inf: present'
  rm -f "$t/child-marker.txt"
  run 0 /S -- /spawn
  [ ! -e "$t/child-marker.txt" ] || fail "the default wait waited for the child"
  for _ in $(seq 100); do [ -e "$t/child-marker.txt" ] && break; sleep 0.1; done
  has "$t/child-marker.txt" 'setup.inf: gone'
  ;;
inspect)
  make_setup
  run 0 /list
  has "$work/out.txt" 'text 1: Can&celar'
  has "$work/out.txt" 'qov_s32.exe'
  has "$work/out.txt" 'setup.inf'
  run 0 /check
  has "$work/out.txt" 'ok     setup.inf'
  [ ! -e "$t" ] || fail "an inspection made C:\\temp"
  run 0 '/?'
  has "$work/out.txt" '/S, /silent'
  has "$work/out.txt" '/extract=DIR'
  [ ! -e "$t" ] || fail "/? made C:\\temp"
  run 0 '/extract=C:\unpacked\here'
  has "$work/out.txt" 'extracted into C:\unpacked\here'
  cmp "$c/unpacked/here/setup.inf" "$work/payload/setup.inf" || fail "/extract: setup.inf differs"
  [ -e "$c/unpacked/here/qov_s32.exe" ] || fail "/extract: no qov_s32.exe"
  [ ! -e "$c/unpacked/here/setup-marker.txt" ] && [ ! -e "$t" ] || fail "/extract started the setup program"
  damage_setup
  run 1620 /check
  has "$work/out.txt" 'failed '
  [ ! -e "$t" ] || fail "an inspection made C:\\temp"
  ;;
integrity)
  make_setup
  mkdir -p "$t"
  cp "$exit_code" "$t/qov_s32.exe"
  chmod a-w "$t/qov_s32.exe"  # read-only, as Windows sees it
  run 0 /S '/log=C:\planted.log'
  [ -e "$t/setup-marker.txt" ] || fail "the payload's setup program did not run"
  has "$c/planted.log" 'delete: C:\temp\qov_s32.exe'
  [ ! -e "$t/qov_s32.exe" ] || fail "C:\\temp\\qov_s32.exe is still there"
  # Stored read-only: the clean-up deletes them all the same, and the next run writes its own.
  chmod a-w "$work/payload/"*
  (cd "$work/payload" && "$wine" "$build/tools/arkive.exe" pack -m LZH ../payload.qlt ./*) >/dev/null ||
    fail "arkive pack"
  (cd "$work" && "$wine" "$build/tools/arkive.exe" sfx presetup.exe texts.txt payload.qlt setup.exe) >/dev/null ||
    fail "arkive sfx"
  cp "$work/setup.exe" "$c/dist/setup.exe"
  for round in 1 2; do
    rm -f "$t/setup-marker.txt"
    run 0 /S
    [ -e "$t/setup-marker.txt" ] || fail "round $round: the setup program did not run"
    for f in qov_s32.exe setup.inf qov0.bmp qov.txt qov.dat; do
      [ ! -e "$t/$f" ] || fail "round $round: C:\\temp\\$f is still there"
    done
  done
  # While the run lasts, C:\temp is held: no other program can move it aside (and put a junction
  # or another folder in its place).
  # The rounds above leave their marker (the setup program's own file, which the clean-up keeps)
  # and an earlier run of this case may have left C:\moved: both go first. The setup program
  # waits until the move has been tried, so a slow start of cmd cannot let the run end first.
  rm -rf "$t/setup-marker.txt" "$c/moved" "$c/move-tried.txt"
  (cd "$work" && "$wine" 'C:\exit_code.exe' 'C:\held.txt' 'C:\dist\setup.exe' /S -- '/waitfor=C:\move-tried.txt' /sleep=0) &
  held_run=$!
  for _ in $(seq 300); do [ -e "$t/setup-marker.txt" ] && break; sleep 0.1; done
  [ -e "$t/setup-marker.txt" ] || fail "the held run's setup program did not start"
  "$wine" cmd /c 'move C:\temp C:\moved' >/dev/null 2>&1 || true
  : >"$c/move-tried.txt"
  wait "$held_run"
  [ ! -e "$c/moved" ] || fail "C:\\temp was moved during the run"
  [ "$(tr -d '\r\n' <"$c/held.txt")" = 0 ] || fail "the held run: $(cat "$c/held.txt")"
  rm -rf "$t" && mkdir -p "$t/setup.inf"
  run 1603 /S '/log=C:\folder-entry.log'
  [ ! -e "$t/setup-marker.txt" ] || fail "a setup program ran without its setup.inf"
  has "$c/folder-entry.log" 'setup.inf'
  ;;
*) fail "unknown case" ;;
esac
echo "PASSED ($case)"
