#!/usr/bin/env bash
# One run of the Windows bootstrapper under Wine, its window on $DISPLAY, driven with xdotool:
#   e2e.sh CASE SOURCE_DIR BUILD_DIR SETUP_PROGRAM
#   run     Enter: the archive expands into C:\temp, the setup program leaves its marker, the
#           clean-up runs, exit code 0
#   cancel  the cancel button's accelerator: only C:\temp\qovsetup.bat and qov.dat go; exit code 1602
#   close   Alt+F4 while the setup program runs: turned away, the wait goes on, the clean-up
#           waits for the program's end, exit code 0
#   text7   no setup program in the payload: the start failure box (text 7 and the code),
#           then the clean-up, exit code 1603; the same program run headless records the
#           box's exact text
#   stub    the stub itself, without payload: ends at once with C:\temp made, no window
#   nodisplay  no desktop to show the window on: the program ends at once, extracting nothing,
#           as cancelled
#   dpi144, dpi192  the system at 144 or 192 DPI (LogPixels in the prefix's registry): the
#           dialog is shot (dialog.png, its size in dialog-size.txt) and cancelled, and the
#           window tests of test_platform run at that DPI; the prefix is set back to 96
# arkive.exe packs the payload and builds setup.exe, as on Windows. Screenshots are kept in
# BUILD_DIR/e2e/CASE/. Exit code 77: skipped (no display, or a tool is missing).
set -euo pipefail
case=$1 src=$2 build=$3 setup_program=$4
wine=${PRESETUP_WINE:-/usr/lib/wine/wine64}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
  echo "FAILED ($case): $*" >&2
  [ -z "${WINEPREFIX:-}" ] || ls -la "$WINEPREFIX/drive_c/temp" >&2 2>/dev/null || true
  exit 1
}
[ -n "${DISPLAY:-}" ] || skip "no X display (scripts/test-windows runs the tests on Xvfb)"
for tool in xdotool import; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages xdotool, imagemagick)"
done
: "${WINEPREFIX:?the Wine prefix of the build}"

work=$build/e2e/$case
rm -rf "$work"
mkdir -p "$work/payload"
c=$WINEPREFIX/drive_c

if [ "$case" = stub ]; then
  rm -rf "$c/temp" "$c/dist"
  mkdir -p "$c/dist"
  cp "$build/app/presetup.exe" "$c/dist/presetup.exe"
  status=0
  (cd "$work" && PRESETUP_UI=headless PRESETUP_HEADLESS_LOG=stub.log timeout 60 "$wine" 'C:\dist\presetup.exe') ||
    status=$?
  [ "$status" -eq 0 ] || fail "exit code $status"
  [ -d "$c/temp" ] || fail "C:\temp was not made"
  [ -z "$(ls -A "$c/temp")" ] || fail "C:\temp is not empty"
  ! grep -q '^show' "$work/stub.log" || fail "the window was shown"
  echo "PASSED ($case)"
  exit 0
fi

for f in qov.txt qov0.bmp qov12.bmp qov13.bmp readme.txt setup.inf; do
  cp "$src/examples/demo/payload/$f" "$work/payload/"
done
[ "$case" = text7 ] || cp "$setup_program" "$work/payload/qov_s32.exe"
# A name beyond ASCII: from arkive.exe's command line through the archive to the wide API.
echo "acentos" >"$work/payload/Pré-configuração.txt"
cp "$build/app/presetup.exe" "$src/examples/demo/texts.txt" "$work/"
(cd "$work/payload" && "$wine" "$build/tools/arkive.exe" pack -m LZH ../payload.qlt ./*) || fail "arkive pack"
(cd "$work" && "$wine" "$build/tools/arkive.exe" sfx presetup.exe texts.txt payload.qlt setup.exe) ||
  fail "arkive sfx"

rm -rf "$c/temp" "$c/dist"
mkdir -p "$c/dist"
cp "$work/setup.exe" "$c/dist/setup.exe"
if [ "$case" = cancel ]; then
  mkdir -p "$c/temp"
  echo "@echo off" >"$c/temp/qovsetup.bat"
  echo "kept" >"$c/temp/other.txt"
  echo "left by an earlier run" >"$c/temp/qov.dat"
fi

if [ "$case" = nodisplay ]; then
  status=0
  env -u DISPLAY timeout 60 "$wine" 'C:\dist\setup.exe' >/dev/null 2>&1 || status=$?
  # A window that cannot be shown ends the run as closing it would: cancelled, 1602.
  [ "$status" -eq $((1602 % 256)) ] || fail "exit code $status (124: it waited for good)"
  [ ! -e "$c/temp/qov.txt" ] || fail "it extracted"
  [ ! -e "$c/temp/qov.dat" ] || fail "C:\temp\qov.dat is still there"
  echo "PASSED ($case)"
  exit 0
fi

wineserver=$(dirname "$wine")/wineserver
# Waits until this prefix's Wine server has ended.
server_ended() { "$wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true; }
dpi=96
case $case in dpi*) dpi=${case#dpi} ;; esac
# Each process reads the DPI when it starts; the setting waits until the server has ended.
set_dpi() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  server_ended
}
[ "$dpi" = 96 ] || set_dpi "$dpi"

args=()
# A setup program that runs long enough for the close to reach the window while it waits.
[ "$case" != close ] || args=('/log=C:\close.log' -- /sleep=15000)
rm -f "$c/close.log"
timeout 120 "$wine" 'C:\dist\setup.exe' "${args[@]}" &
pid=$!
# The next run gets a fresh Wine server: no input of this one can reach it.
finish() {
  kill "$pid" 2>/dev/null || true
  server_ended
  [ "$dpi" = 96 ] || set_dpi 96
}
trap finish EXIT

# The first visible window whose name matches; fails when the program ends first.
find_window() {
  for _ in $(seq 300); do
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# Wine reads the keyboard through the X window that holds the input focus, so the key is
# sent there (the dialog's own frame window ignores sent keys); the focus may move while the
# key is on its way, so a press that shows no effect is repeated, but only after a long wait:
# a repeated key that arrives late would reach the next program on the desktop.
press() {
  local target
  target=$(xdotool getwindowfocus 2>/dev/null || true)
  [ -n "$target" ] && [ "$target" -gt 1 ] 2>/dev/null || target=$1
  xdotool key --window "$target" "$2" 2>/dev/null || xdotool key --window "$1" "$2" 2>/dev/null || true
}
# press WINDOW KEY CONDITION...: until the condition holds (at most three times).
press_until() {
  local window=$1 key=$2
  shift 2
  for _ in 1 2 3; do
    "$@" && return 0
    press "$window" "$key"
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  done
  "$@"
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
extracting() { [ -e "$c/temp/qov.txt" ]; }
box_gone() { ! xdotool search --onlyvisible --name '^Setup$' >/dev/null 2>&1; }

window=$(find_window 'configura') || fail "the window did not appear"
sleep 0.5
import -window root "$work/window.png"
import -window "$window" "$work/dialog.png"
case $case in
dpi*)
  # The whole window, frame and caption included, a little larger than its client area.
  read -r width height < <(identify -format '%w %h\n' "$work/dialog.png")
  echo "$width x $height at $dpi DPI" >"$work/dialog-size.txt"
  client_w=$(((325 * dpi + 48) / 96)) client_h=$(((107 * dpi + 48) / 96))
  [ "$width" -ge "$client_w" ] && [ "$width" -le $((client_w + 40 * dpi / 96)) ] &&
    [ "$height" -ge "$client_h" ] && [ "$height" -le $((client_h + 60 * dpi / 96)) ] ||
    fail "the dialog is $width x $height at $dpi DPI; its client area should be $client_w x $client_h"
  press_until "$window" c ended || fail "the cancel accelerator did not end the program"
  ;;
run)
  press_until "$window" Return extracting || fail "Enter did not start the run"
  sleep 0.8
  import -window root "$work/running.png"
  ;;
cancel)
  press_until "$window" c ended || fail "the cancel accelerator did not end the program"
  ;;
close)
  press_until "$window" Return extracting || fail "Enter did not start the run"
  for _ in $(seq 300); do [ -e "$c/temp/setup-marker.txt" ] && break; sleep 0.1; done
  [ -e "$c/temp/setup-marker.txt" ] || fail "the setup program did not start"
  closed() { grep -aq 'close: turned away' "$c/close.log" 2>/dev/null || ended; }
  press_until "$window" alt+F4 closed || fail "Alt+F4 did not reach the window"
  [ -e "$c/temp/setup.inf" ] || fail "the clean-up ran under the running setup program"
  ! ended || fail "the bootstrapper ended while its setup program runs"
  import -window root "$work/closed.png"
  ;;
text7)
  press_until "$window" Return extracting || fail "Enter did not start the run"
  box=$(find_window '^Setup$') || fail "no message box"
  sleep 0.5
  import -window root "$work/message.png"
  press_until "$box" Return box_gone || fail "the message box stayed"
  ;;
esac
status=0
wait "$pid" || status=$?
# A Unix parent sees the low eight bits of a Windows exit code.
case $case in
run | close) expected=0 ;;
cancel | dpi*) expected=$((1602 % 256)) ;;
text7) expected=$((1603 % 256)) ;;
esac
[ "$status" -eq "$expected" ] || fail "exit code $status, not $expected"

t=$c/temp
present() { [ -e "$t/$1" ] || fail "C:\\temp\\$1 is missing"; }
absent() { [ ! -e "$t/$1" ] || fail "C:\\temp\\$1 is still there"; }
absent qov.dat
case $case in
close)
  present setup-marker.txt
  for f in qov_s32.exe qov.txt setup.inf; do absent "$f"; done
  ;;
run)
  present setup-marker.txt
  grep -q 'command line: "C:\\temp\\qov_s32.exe"' "$t/setup-marker.txt" || fail "marker: $(cat "$t/setup-marker.txt")"
  grep -q 'show state: 5' "$t/setup-marker.txt" || fail "marker: $(cat "$t/setup-marker.txt")"
  grep -q 'readme.txt: found' "$t/setup-marker.txt" || fail "marker: $(cat "$t/setup-marker.txt")"
  # The clean-up deletes every file the run expanded, also those beyond the fixed list.
  for f in qov_s32.exe qov.txt qov0.bmp qov12.bmp qov13.bmp setup.inf readme.txt "Pré-configuração.txt"; do
    absent "$f"
  done
  ;;
cancel)
  absent qovsetup.bat
  present other.txt
  absent qov.txt
  ;;
dpi*)
  server_ended
  (cd "$work" && "$wine" "$build/tests/test_platform.exe" --gtest_filter='UiWin32.*' >window-tests.txt 2>&1) ||
    fail "the window tests at $dpi DPI: $(grep -A4 Failure "$work/window-tests.txt")"
  ! grep -q 'SKIPPED \]' "$work/window-tests.txt" || fail "the window tests at $dpi DPI were skipped"
  ;;
text7)
  absent setup-marker.txt
  absent qov12.bmp
  absent qov13.bmp
  # The same program headless: the box's exact text and flags.
  status=0
  (cd "$work" && PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 1" PRESETUP_HEADLESS_LOG=headless.log \
    "$wine" 'C:\dist\setup.exe') || status=$?
  [ "$status" -eq $((1603 % 256)) ] || fail "headless run: exit code $status"
  grep -aqF 'msgbox flags=0x0030 caption=Setup text=Error during launching qov_s??.exe! Error-Code:_2' \
    "$work/headless.log" || fail "headless log: $(cat "$work/headless.log")"
  ;;
esac
echo "PASSED ($case); screenshots in $work"
