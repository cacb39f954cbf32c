#!/usr/bin/env bash
# Makes the installer and the portable zip from build/win32/zorvi.exe:
#   build/installer/Zorvi-Setup-<version>.exe
#   build/installer/Zorvi-<version>-portable.zip (zorvi.exe and portable.txt)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/win32/zorvi.exe}
out=${2:-build/installer}
version=$(sed -n 's/^project(zorvi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -f "$exe" ] || { echo "make-installer: $exe is missing; run make build first" >&2; exit 1; }
mkdir -p "$out"
makensis -V2 -DVERSION="$version" -DEXE="$(realpath "$exe")" \
  -DOUT="$(realpath "$out")/Zorvi-Setup-$version.exe" resources/installer/setup.nsi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Zorvi"
cp "$exe" "$stage/Zorvi/zorvi.exe"
printf 'This copy keeps its settings and history in the Data folder beside it.\r\n' > "$stage/Zorvi/portable.txt"
rm -f "$out/Zorvi-$version-portable.zip"
(cd "$stage" && zip -qr9 - Zorvi) > "$out/Zorvi-$version-portable.zip"
echo "$out/Zorvi-Setup-$version.exe"
echo "$out/Zorvi-$version-portable.zip"
