#!/usr/bin/env bash
# The per-user installer under wine (private WINEPREFIX, set by the caller):
# a silent install puts the program, WebView2Loader.dll, the uninstaller, a
# Start-menu shortcut and the HKCU uninstall entry in place; a silent
# uninstall removes them and keeps the vault; the portable zip holds the
# program folder.
#
#   install_test.sh DIST_FOLDER
set -euo pipefail
dist="$1"
setup=$(ls "$dist"/tessera-*-setup.exe)
zip=$(ls "$dist"/tessera-*-portable.zip)
fail() {
  echo "FAILED: $*"
  exit 1
}
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')"; }

local_data=$(unix_path '%LOCALAPPDATA%')
roaming=$(unix_path '%APPDATA%')
programs="$local_data/Programs/Tessera"
menu="$roaming/Microsoft/Windows/Start Menu/Programs"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.mirefold.tessera'

wine "$setup" /S
wineserver -w
for file in tessera.exe WebView2Loader.dll uninstall.exe; do
  [ -f "$programs/$file" ] || fail "the installer did not put $file in $programs"
done
cmp -s "$programs/WebView2Loader.dll" "$dist/Tessera/WebView2Loader.dll" || fail "a different WebView2Loader.dll"
[ -f "$menu/Tessera.lnk" ] || fail "no Start-menu shortcut"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "0.1.6" || fail "no uninstall entry of 0.1.6"
echo "ok: a silent install puts the program, its loader, the shortcut and the uninstall entry in place"
/usr/bin/python3 "$(dirname "$0")/check_imports.py" "$programs"
# A signed build (TESSERA_SIGNING_CA names the signer's certificate): the
# uninstaller the installer wrote out was signed too.
if [ -n "${TESSERA_SIGNING_CA:-}" ]; then
  for file in tessera.exe uninstall.exe; do
    osslsigncode verify -CAfile "$TESSERA_SIGNING_CA" -in "$programs/$file" >/dev/null 2>&1 ||
      fail "the installed $file carries no signature that verifies"
  done
  echo "ok: the installed program and its uninstaller are signed"
fi

# A vault the uninstaller must leave alone.
vault="$roaming/com.mirefold.tessera"
mkdir -p "$vault"
printf '{"kept": true}' >"$vault/settings.json"
wine "$programs/uninstall.exe" /S "_?=$(winepath -w "$programs")"
wineserver -w
rm -f "$programs/uninstall.exe"  # run in place (_?=), it cannot delete itself
[ ! -e "$programs/tessera.exe" ] || fail "the uninstaller left tessera.exe"
[ ! -e "$menu/Tessera.lnk" ] || fail "the uninstaller left the shortcut"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left the uninstall entry"; fi
[ "$(cat "$vault/settings.json")" = '{"kept": true}' ] || fail "the uninstaller touched the vault"
rm -rf "$vault"
echo "ok: a silent uninstall removes the program and keeps the vault"

listing=$(python3 -m zipfile -l "$zip")
for file in Tessera/tessera.exe Tessera/WebView2Loader.dll; do
  grep -q "$file" <<<"$listing" || fail "the portable zip lacks $file"
done
echo "ok: the portable zip holds the program folder"
