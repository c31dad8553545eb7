#!/usr/bin/env bash
# The Windows bootstrapper as it ships, under Wine:
#   shipping.sh CASE SOURCE_DIR BUILD_DIR SETUP_PROGRAM EXIT_CODE_PROGRAM
#   signed   setup.exe signed with osslsigncode (a throw-away certificate made with openssl):
#            the signature verifies, the run goes to its end; the unsigned file's PE checksum
#            is current and its resources are the stub's; arkive sfx refuses a signed stub;
#            arkive list and test read the signed setup's archive
#   damaged  a setup.exe cut short: the damaged-file box on the Win32 window layer, exit code
#            1620, nothing expanded
#   held     setup.exe held open by another program with delete access: it still reads
#            itself and runs to its end
#   nsis     the setup program is a real 32-bit installer made with makensis: it installs its
#            file, sees C:\temp\setup.inf, and the clean-up follows
#   path     setup.exe in a folder named beyond the code page (C:\Users\Jörg\Downloads\日本)
#   rights   a C:\temp that every account may write in (Wine shows the "other" write bit as
#            Everyone's) is made private before the run uses it, and the log says so
#   dllsearch  the stub's first call that can bring in a DLL is SetDefaultDllDirectories
#            (Wine's relay trace of the program's own calls)
# Headless runs unless the case needs the window. Exit code 77: skipped (a tool is missing).
set -euo pipefail
case=$1 src=$2 build=$3 setup_program=$4 exit_code=$5
skip() { echo "SKIPPED: $*"; exit 77; }
suite=shipping
# shellcheck source=tests/wine/case_start.sh
source "$(dirname "$0")/case_start.sh"
cp "$exit_code" "$c/exit_code.exe"

# setup.exe from the demo payload and the given setup program, in $work.
make_setup() {
  cp "$src"/examples/demo/payload/{qov.txt,qov0.bmp,readme.txt,setup.inf} "$work/payload/"
  cp "$1" "$work/payload/qov_s32.exe"
  cp "$build/app/presetup.exe" "$src/examples/demo/texts.txt" "$work/"
  (cd "$work/payload" && "$wine" "$build/tools/arkive.exe" pack -m LZH ../payload.qlt ./*) >/dev/null ||
    fail "arkive pack"
  (cd "$work" && "$wine" "$build/tools/arkive.exe" sfx presetup.exe texts.txt payload.qlt setup.exe) >/dev/null ||
    fail "arkive sfx"
}
# run WINDOWS_PATH EXPECTED_CODE [ENV...]: a headless run that presses OK; its record in
# $work/ui.log, its whole exit code read through exit_code.exe.
run() {
  local program=$1 expected=$2
  shift 2
  rm -f "$c/code.txt"
  (cd "$work" && env PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 1" PRESETUP_HEADLESS_LOG=ui.log "$@" \
    timeout 120 "$wine" 'C:\exit_code.exe' 'C:\code.txt' "$program" >out.txt 2>err.txt) || fail "exit_code.exe"
  local status
  status=$(tr -d '\r\n' <"$c/code.txt" 2>/dev/null || echo none)
  [ "$status" = "$expected" ] || fail "$program: exit code $status, not $expected; $(cat "$work/ui.log" 2>/dev/null)"
}
# The run's end as every case expects it: the clean-up done, every file the run expanded gone.
cleaned_up() {
  for f in qov.dat qov_s32.exe qov.txt qov0.bmp setup.inf readme.txt; do
    [ ! -e "$t/$f" ] || fail "C:\\temp\\$f is still there"
  done
}
fresh() { rm -rf "$t" "$c/dist"; mkdir -p "$c/dist"; }

case $case in
signed)
  for tool in osslsigncode openssl; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages osslsigncode, openssl)"
  done
  # The builder keeps the checksum current over the whole program, and the stub's resources.
  # osslsigncode's own sum leaves out the last byte of a file of odd length (signing pads the
  # file first), so the file is made of even length for the comparison.
  for pad in x xy xyz; do
    echo "$pad" >"$work/payload/pad.txt"
    make_setup "$setup_program"
    [ $(($(stat -c %s "$work/setup.exe") % 2)) -eq 1 ] || break
  done
  checksums=$(osslsigncode verify -in "$work/setup.exe" 2>&1 | grep -i 'PE checksum' || true)
  current=$(sed -n 's/^Current PE checksum *: *//p' <<<"$checksums")
  calculated=$(sed -n 's/^Calculated PE checksum *: *//p' <<<"$checksums")
  # One line when the sums agree (newer osslsigncode), or both sums.
  [ -n "$checksums" ] && [ "$current" = "$calculated" ] && ! grep -qi 'invalid\|mismatch' <<<"$checksums" ||
    fail "PE checksum of setup.exe: $(tr '\n' ' ' <<<"$checksums")"
  objdump=${PRESETUP_OBJDUMP:-x86_64-w64-mingw32-objdump}
  resources() { "$objdump" -s -j .rsrc "$1"; }
  [ "$(resources "$work/setup.exe" | tail -n +3)" = "$(resources "$work/presetup.exe" | tail -n +3)" ] ||
    fail "the resources of setup.exe differ from the stub's"

  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=PreSetup test signer" \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || fail "openssl req"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "PreSetup test" \
    -in "$work/setup.exe" -out "$work/signed.exe" >"$work/sign.txt" 2>&1 || fail "osslsigncode sign: $(cat "$work/sign.txt")"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >"$work/verify.txt" 2>&1 ||
    fail "osslsigncode verify: $(cat "$work/verify.txt")"
  ! grep -qi 'mismatch\|invalid PE checksum' "$work/verify.txt" || fail "verify: $(cat "$work/verify.txt")"
  # arkive reads the archive of the signed setup as it reads any archive.
  (cd "$work" && "$wine" "$build/tools/arkive.exe" list signed.exe) >"$work/listed.txt" 2>&1 ||
    fail "arkive.exe list of the signed setup.exe: $(cat "$work/listed.txt")"
  grep -q 'qov_s32.exe' "$work/listed.txt" || fail "arkive.exe list of the signed setup.exe: $(cat "$work/listed.txt")"
  (cd "$work" && "$wine" "$build/tools/arkive.exe" test signed.exe) >"$work/tested.txt" 2>&1 ||
    fail "arkive.exe test of the signed setup.exe: $(cat "$work/tested.txt")"

  # A payload behind a signature would break it: the builder refuses a signed stub.
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/presetup.exe" \
    -out "$work/signed-stub.exe" >/dev/null 2>&1 || fail "osslsigncode sign (stub)"
  status=0
  (cd "$work" && "$wine" "$build/tools/arkive.exe" sfx signed-stub.exe texts.txt payload.qlt twice.exe) \
    >/dev/null 2>"$work/refused.txt" || status=$?
  [ "$status" -eq 1 ] && grep -q 'signed' "$work/refused.txt" || fail "a signed stub was taken ($status): $(cat "$work/refused.txt")"
  [ ! -e "$work/twice.exe" ] || fail "twice.exe was written"

  fresh
  cp "$work/signed.exe" "$c/dist/setup.exe"
  run 'C:\dist\setup.exe' 0
  grep -q 'readme.txt: found' "$t/setup-marker.txt" || fail "marker: $(cat "$t/setup-marker.txt" 2>/dev/null)"
  cleaned_up
  ;;
held)
  make_setup "$setup_program"
  fresh
  cp "$work/setup.exe" "$c/dist/setup.exe"
  rm -f "$c/code.txt"
  (cd "$work" && PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 1" PRESETUP_HEADLESS_LOG=ui.log \
    timeout 120 "$wine" 'C:\exit_code.exe' --hold 'C:\dist\setup.exe' 'C:\code.txt' 'C:\dist\setup.exe' \
    '/log=C:\held.log' >out.txt 2>err.txt) || fail "exit_code.exe"
  status=$(tr -d '\r\n' <"$c/code.txt" 2>/dev/null || echo none)
  [ "$status" = 0 ] || fail "exit code $status, not 0; $(cat "$c/held.log" 2>/dev/null)"
  grep -q 'readme.txt: found' "$t/setup-marker.txt" ||
    fail "the setup program did not run beside its files; $(cat "$c/held.log" 2>/dev/null)"
  cleaned_up
  ;;
damaged)
  [ -n "${DISPLAY:-}" ] || skip "no X display (scripts/test-windows runs the tests on Xvfb)"
  command -v xdotool >/dev/null || skip "xdotool is missing (Debian package xdotool)"
  make_setup "$setup_program"
  fresh
  head -c -100 "$work/setup.exe" >"$c/dist/setup.exe"
  rm -f "$c/code.txt"
  timeout 120 "$wine" 'C:\exit_code.exe' 'C:\code.txt' 'C:\dist\setup.exe' &
  pid=$!
  box=""
  for _ in $(seq 300); do
    box=$(xdotool search --onlyvisible --name '^Setup$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no message box"
  command -v import >/dev/null && import -window root "$work/damaged.png" || true
  for _ in 1 2 3; do
    target=$(xdotool getwindowfocus 2>/dev/null || echo "$box")
    xdotool key --window "$target" Return 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  done
  wait "$pid" || fail "exit_code.exe"
  status=$(tr -d '\r\n' <"$c/code.txt")
  [ "$status" = 1620 ] || fail "exit code $status, not 1620"
  [ -z "$(ls -A "$t")" ] || fail "C:\\temp is not empty: $(ls "$t")"
  # The same file headless: the box's exact text and flags.
  run 'C:\dist\setup.exe' 1620
  grep -aqF 'msgbox flags=0x0030 caption=Setup text=This setup file is damaged or incomplete. Please download it again.' \
    "$work/ui.log" || fail "headless log: $(cat "$work/ui.log")"
  ! grep -aq '^show' "$work/ui.log" || fail "the window was shown"
  ;;
nsis)
  command -v makensis >/dev/null || skip "makensis is missing (Debian package nsis)"
  mkdir -p "$work/installer"
  echo "installed by the test installer" >"$work/installer/installed.txt"
  cat >"$work/installer/qov.nsi" <<'NSI'
Unicode true
Name "PreSetup test installer"
OutFile "qov_s32.exe"
SilentInstall silent
RequestExecutionLevel user
InstallDir "C:\nsis-installed"
Section
  SetOutPath "$INSTDIR"
  File "installed.txt"
  IfFileExists "C:\temp\setup.inf" 0 done
    FileOpen $0 "$INSTDIR\setup-inf.txt" w
    FileWrite $0 "setup.inf: found"
    FileClose $0
  done:
SectionEnd
NSI
  (cd "$work/installer" && makensis -V2 qov.nsi) >"$work/makensis.txt" 2>&1 || fail "makensis: $(cat "$work/makensis.txt")"
  objdump=${PRESETUP_OBJDUMP:-x86_64-w64-mingw32-objdump}
  "$objdump" -f "$work/installer/qov_s32.exe" | grep -q 'pei-i386' || fail "the installer is not a 32-bit program"
  make_setup "$work/installer/qov_s32.exe"
  fresh
  rm -rf "$c/nsis-installed"
  cp "$work/setup.exe" "$c/dist/setup.exe"
  run 'C:\dist\setup.exe' 0
  [ -f "$c/nsis-installed/installed.txt" ] || fail "the installer installed nothing (Wine's 32-bit half, wine32:i386, missing?)"
  grep -q 'setup.inf: found' "$c/nsis-installed/setup-inf.txt" 2>/dev/null || fail "the installer did not see C:\\temp\\setup.inf"
  cleaned_up
  ;;
path)
  make_setup "$setup_program"
  fresh
  folder="$c/users/Jörg/Downloads/日本"
  rm -rf "$c/users/Jörg"
  mkdir -p "$folder"
  cp "$work/setup.exe" "$folder/setup.exe"
  run 'C:\users\Jörg\Downloads\日本\setup.exe' 0
  grep -q 'readme.txt: found' "$t/setup-marker.txt" || fail "marker: $(cat "$t/setup-marker.txt" 2>/dev/null)"
  cleaned_up
  rm -rf "$c/users/Jörg"
  ;;
rights)
  # run_logged LOG: a headless run that presses OK, logging to C:\dist\LOG; exit code 0.
  run_logged() {
    rm -f "$c/code.txt"
    (cd "$work" && PRESETUP_UI=headless PRESETUP_HEADLESS_SCRIPT="click 1" timeout 120 "$wine" 'C:\exit_code.exe' \
      'C:\code.txt' 'C:\dist\setup.exe' "/log=C:\\dist\\$1" >out.txt 2>err.txt) || fail "exit_code.exe"
    [ "$(tr -d '\r\n' <"$c/code.txt" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$c/code.txt"): $(cat "$c/dist/$1")"
  }
  make_setup "$setup_program"
  fresh
  mkdir -p "$t"
  chmod 0777 "$t"
  cp "$work/setup.exe" "$c/dist/setup.exe"
  run_logged run.log
  grep -q 'start: C:\\temp was open to other accounts: made private' "$c/dist/run.log" ||
    fail "log: $(cat "$c/dist/run.log")"
  [ $((8#$(stat -c %a "$t") & 2)) -eq 0 ] || fail "C:\\temp is still writable for others: $(stat -c %a "$t")"
  cleaned_up
  # Private now: the next run has nothing to say about it.
  run_logged again.log
  ! grep -q 'made private' "$c/dist/again.log" || fail "made private twice: $(cat "$c/dist/again.log")"
  ;;
dllsearch)
  [ -n "${DISPLAY:-}" ] || skip "no X display: the window layer's start is what is traced"
  fresh
  cp "$build/app/presetup.exe" "$c/dist/presetup.exe"
  (cd "$work" && WINEDEBUG=+relay,+loaddll timeout 120 "$wine" 'C:\dist\presetup.exe' >trace.txt 2>&1) ||
    fail "the stub failed under the relay trace"
  trap 'rm -f "$work/trace.txt"' EXIT  # some 100 MB
  # (Other processes' lines may run into a line: the thread's id is the one just before.)
  loaded=$(grep -ao '[0-9a-f]*:trace:loaddll:build_module Loaded L"[^"]*presetup.exe" at [0-9a-f]*' \
    "$work/trace.txt" | head -1 || true)
  [ -n "$loaded" ] || fail "the trace does not show the stub"
  tid=${loaded%%:*}
  # The image's base without its leading zeros (140000000 on x64, 400000 on x86) and, since the
  # base is a multiple of 1 MB and the stub is smaller, what every address in the image begins
  # with: its digits but the last five.
  base=$(sed 's/.* at 0*//' <<<"$loaded")
  in_image="0*${base:0:${#base}-5}[0-9a-f]{5}"
  # The stub's own calls (returning into its image, however many zeros the trace pads an
  # address with), in order, up to the call.
  grep -aE "^$tid:Call .* ret=$in_image\s*$" "$work/trace.txt" | sed 's/^[0-9a-f]*:Call \([^(]*\)(.*/\1/' >"$work/calls.txt"
  sed '/^KERNEL32.SetDefaultDllDirectories$/q' "$work/calls.txt" >"$work/before.txt"
  [ "$(tail -1 "$work/before.txt")" = KERNEL32.SetDefaultDllDirectories ] || fail "no SetDefaultDllDirectories call"
  # Before it only the C and C++ run-times' start: no window, no other DLL, nothing that loads
  # one. (The C++ run-time makes the semaphore of its mutex; the x86 run-time's start adds the
  # thread library's set-up and libgcc's test whether its DLL is loaded already,
  # GetModuleHandleA, which loads nothing.)
  start='GetStartupInfoA|SetUnhandledExceptionFilter|GetModuleHandleW|GetProcAddress|SetDefaultDllDirectories'
  start+='|GetModuleHandleA|TlsAlloc|CreateEventA|DuplicateHandle|GetThreadPriority|CreateSemaphoreW'
  if grep -avE "^(msvcrt\.|ntdll\.Rtl|KERNEL32\.($start)\$)" \
    "$work/before.txt" | sort -u | grep -q .; then
    fail "called before SetDefaultDllDirectories: $(grep -avE '^msvcrt\.' "$work/before.txt" | sort -u | tr '\n' ' ')"
  fi
  grep -q '^comctl32.InitCommonControlsEx$' "$work/calls.txt" ||
    fail "the window layer never started: the trace shows too little"
  ;;
*) fail "unknown case" ;;
esac
echo "PASSED ($case)"
