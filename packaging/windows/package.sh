#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from a Windows build:
#   build-windows/dist/tessera-<version>-setup.exe  (per-user NSIS installer)
#   build-windows/dist/tessera-<version>-portable.zip  (the program folder)
#   build-windows/dist/tessera-cmd.exe  (the command-line runner)
# Needs scripts/build-windows.sh to have built tessera.exe and tessera-cmd.exe.
#
# Signing: with TESSERA_SIGN_PFX (a PKCS#12 file) and TESSERA_SIGN_PASSWORD
# set, tessera.exe, tessera-cmd.exe, the installer and its uninstaller are
# signed with Authenticode (packaging/windows/sign.sh, osslsigncode). Without
# them everything is built unsigned, and this says so.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-windows}"
version=$(sed -n 's/^project(Tessera VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist="$(cd "$build" && pwd)/dist"
for file in tessera.exe tessera-cmd.exe WebView2Loader.dll; do
  if [ ! -f "$build/$file" ]; then
    echo "package: $build/$file is missing; run scripts/build-windows.sh first" >&2
    exit 1
  fi
done
sign_script="$PWD/packaging/windows/sign.sh"
nsis_sign=()
if [ -n "${TESSERA_SIGN_PFX:-}" ]; then
  [ -f "$TESSERA_SIGN_PFX" ] || { echo "package: TESSERA_SIGN_PFX=$TESSERA_SIGN_PFX is not a file" >&2; exit 1; }
  sign() { "$sign_script" "$1"; }
  nsis_sign=(-DSIGN="$sign_script")
  signed="signed with $(basename "$TESSERA_SIGN_PFX")"
else
  sign() { :; }
  signed="UNSIGNED (no TESSERA_SIGN_PFX): Windows will warn about an unknown publisher"
fi
rm -rf "$dist" && mkdir -p "$dist/Tessera"
x86_64-w64-mingw32-strip -o "$dist/Tessera/tessera.exe" "$build/tessera.exe"
x86_64-w64-mingw32-strip -o "$dist/tessera-cmd.exe" "$build/tessera-cmd.exe"
sign "$dist/Tessera/tessera.exe"
sign "$dist/tessera-cmd.exe"
cp "$build/WebView2Loader.dll" "$dist/Tessera/"
makensis -V2 -DVERSION="$version" -DSOURCE="$dist/Tessera" -DOUTPUT="$dist/tessera-$version-setup.exe" \
  "${nsis_sign[@]}" packaging/windows/tessera.nsi >/dev/null
(cd "$dist" && /usr/bin/python3 -m zipfile -c "tessera-$version-portable.zip" Tessera/)
echo "package: $dist/tessera-$version-setup.exe, $dist/tessera-$version-portable.zip and $dist/tessera-cmd.exe, $signed"
