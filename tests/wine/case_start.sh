# What the Wine case scripts begin with, sourced once case, build and suite are set: the Wine
# loader, fail(), a fresh work folder $build/$suite/$case with payload/ in it, and the prefix's
# drive C: ($c) and C:\temp ($t).
wine=${PRESETUP_WINE:-/usr/lib/wine/wine64}
: "${WINEPREFIX:?the Wine prefix of the build}"
fail() {
  echo "FAILED ($case): $*" >&2
  exit 1
}
work=$build/$suite/$case
rm -rf "$work"
mkdir -p "$work/payload"
c=$WINEPREFIX/drive_c
t=$c/temp
