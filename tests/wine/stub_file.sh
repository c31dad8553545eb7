#!/usr/bin/env bash
# The Windows stub as a file, read with the cross binutils:
#   stub_file.sh OBJDUMP WINDRES STUB
# It imports system DLLs only (nothing that a download folder could supply) and none of the
# calls that work on other processes' threads and memory, carries a load
# configuration directory, and has its icon and version resource.
set -euo pipefail
objdump=$1 windres=$2 stub=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
dump=$("$objdump" -p "$stub")
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
  shell32.dll shlwapi.dll user32.dll version.dll "
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || fail "no imports read from $stub"
for dll in $dlls; do
  [[ $system_dlls == *" $dll "* ]] || fail "imports $dll, which is not a system DLL"
done
# Imports of a program that works on other processes' threads and memory: what antivirus
# heuristics take for a dropper's, and nothing the stub calls.
for call in SuspendThread GetThreadContext SetThreadContext WriteProcessMemory VirtualAllocEx CreateRemoteThread; do
  ! grep -Eq "^\s+[0-9a-f]+\s+[0-9]+\s+$call\$" <<<"$dump" || fail "imports $call"
done
grep -Eq '^Entry a 0*[1-9a-f][0-9a-f]* [0-9a-f]*[1-9a-f][0-9a-f]* Load Configuration Directory' <<<"$dump" ||
  fail "no load configuration directory: $(grep 'Load Configuration' <<<"$dump")"
resources=$("$windres" -i "$stub" -O rc)
grep -q 'RT_GROUP_ICON' <<<"$resources" || fail "no icon"
grep -q 'VALUE "ProductName", "PreSetup"' <<<"$resources" || fail "no version resource naming the product"
grep -q 'VALUE "FileVersion", "[0-9]' <<<"$resources" || fail "no file version"
echo "PASSED: imports $(echo $dlls); load configuration, icon and version resource present"
