#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from a Windows build:
#   build-windows/dist/tessera-<version>-setup.exe  (per-user NSIS installer)
#   build-windows/dist/tessera-<version>-portable.zip  (the program folder)
# Needs scripts/build-windows.sh to have built tessera.exe first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-windows}"
version=$(sed -n 's/^project(Tessera VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist="$(cd "$build" && pwd)/dist"
for file in tessera.exe WebView2Loader.dll; do
  if [ ! -f "$build/$file" ]; then
    echo "package: $build/$file is missing; run scripts/build-windows.sh first" >&2
    exit 1
  fi
done
rm -rf "$dist" && mkdir -p "$dist/Tessera"
x86_64-w64-mingw32-strip -o "$dist/Tessera/tessera.exe" "$build/tessera.exe"
cp "$build/WebView2Loader.dll" "$dist/Tessera/"
makensis -V2 -DVERSION="$version" -DSOURCE="$dist/Tessera" -DOUTPUT="$dist/tessera-$version-setup.exe" \
  packaging/windows/tessera.nsi >/dev/null
(cd "$dist" && python3 -m zipfile -c "tessera-$version-portable.zip" Tessera/)
echo "package: $dist/tessera-$version-setup.exe and $dist/tessera-$version-portable.zip"
