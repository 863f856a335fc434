#!/usr/bin/env bash
# The Windows build's stage of the test command: builds the Windows programs
# and suites (scripts/build-windows.sh), runs the suites under wine (the
# secret clipboard's under Xvfb, on wine's X11 clipboard), checks the desktop
# program's resources with a PE reader, drives its window and tray from
# outside under Xvfb (tests/app/windows/shell_driver.cpp), checks which system
# events take a copied secret back, the missing-runtime exit, the WebView2
# host against a stand-in runtime (tests/app/windows/webview2_standin/), the update
# client against a loopback HTTPS server (tests/app/windows/update_test.mjs),
# builds the installer and the portable zip and installs and uninstalls under
# wine, then runs the cross-platform checks from the Linux side: a vault and
# a backup written by either runner open in the other, the Windows runner's
# files open in Python's own crypto, and both runners answer the same command
# lines alike. Wine uses a private prefix under build-windows/; no test
# touches a real profile.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Nothing the Windows programs do may reach the user's own folders.
export XDG_DATA_HOME="$PWD/build-windows/xdg-data"

./scripts/build-windows.sh --target tessera-cmd tessera_vault_tests tessera_commands_tests tessera tessera-test \
  tessera_shell_tests tessera_shell_driver tessera_update_probe tessera_win32_clipboard_tests \
  tessera_webview2_standin_program
echo "test-windows: built in $((SECONDS - started)) s"

# What the programs need from Windows, read from their import tables: wine's
# prefix holds DLLs (zlib1.dll among them) that Windows does not.
tests/app/windows/import_check_test.sh
/usr/bin/python3 tests/app/windows/check_imports.py build-windows build-windows/tests
echo "test-windows: imports checked in $((SECONDS - started)) s"
# The release programs' hardening (canaries, FORTIFY, high-entropy ASLR,
# DEP), read from the built files; the check is proved first against
# programs built to break it.
tests/app/windows/hardening_check_test.sh
tests/app/windows/check_hardening.sh build-windows/tessera.exe build-windows/tessera-cmd.exe
echo "test-windows: hardening checked in $((SECONDS - started)) s"

# Each suite runs as one wine process: through CTest every test would start
# wine anew, which takes minutes. The wine server stays up between the
# suites and goes with the stage.
trap 'wineserver -k 2>/dev/null || true' EXIT
for suite in tessera_vault_tests tessera_commands_tests tessera_shell_tests; do
  (cd build-windows/tests && wine "./$suite.exe" --gtest_brief=1)
done
# The secret clipboard needs wine's X11 clipboard, hence a display.
(cd build-windows/tests && xvfb-run -a -s "-screen 0 1024x768x24" wine ./tessera_win32_clipboard_tests.exe --gtest_brief=1)
echo "test-windows: suites passed in $((SECONDS - started)) s"
# A data folder another user owns is refused by the runner's owner check.
tests/app/windows/foreign_folder_test.sh build-windows/tessera-cmd.exe

# The desktop program, from outside.
/usr/bin/python3 tests/app/windows/check_resources.py build-windows/tessera.exe
program_path() { winepath -w "$PWD/build-windows/$1"; }
# WebView2 has no runtime under wine: the window and tray run in the test
# program without the view; the release program shows its runtime-missing
# message box, which the driver reads and closes.
xvfb-run -a -s "-screen 0 1920x1080x24" wine build-windows/tests/tessera_shell_driver.exe window \
  "$(program_path tessera-test.exe)"
xvfb-run -a -s "-screen 0 1920x1080x24" wine build-windows/tests/tessera_shell_driver.exe runtime-missing \
  "$(program_path tessera.exe)"
# A copied secret taken back when the user leaves (session lock, suspend),
# when Windows ends the session and on quit, and left by every other event.
xvfb-run -a -s "-screen 0 1920x1080x24" wine build-windows/tests/tessera_shell_driver.exe leaving \
  "$(program_path tessera-test.exe)"
# The WebView2 host against a stand-in runtime (its own WebView2Loader.dll
# beside a copy of the test program): what it registers, serves, relays,
# decides and recovers from, and how each failed start ends.
xvfb-run -a -s "-screen 0 1920x1080x24" node tests/app/windows/webview2_standin/standin_test.mjs \
  build-windows/webview2-standin
# The update client over WinHTTP against a loopback HTTPS server whose
# throw-away authority goes into the private prefix's Root store.
node tests/app/windows/update_test.mjs build-windows/tests/tessera_update_probe.exe
echo "test-windows: desktop program checked in $((SECONDS - started)) s"

# Packaged twice: unsigned (as a build without a certificate), then signed
# with a throw-away self-signed certificate, whose signatures must verify.
packaging/windows/package.sh | tee build-windows/package.log
grep -q "UNSIGNED" build-windows/package.log
signing=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$signing"' EXIT
openssl req -x509 -newkey rsa:3072 -nodes -keyout "$signing/key.pem" -out "$signing/certificate.pem" -days 2 \
  -subj "/CN=Tessera test signing" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" 2>/dev/null
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/certificate.pem" -out "$signing/signing.pfx" \
  -passout pass:throw-away
TESSERA_SIGN_PFX="$signing/signing.pfx" TESSERA_SIGN_PASSWORD=throw-away packaging/windows/package.sh
export TESSERA_SIGNING_CA="$signing/certificate.pem"
for signed in build-windows/dist/Tessera/tessera.exe build-windows/dist/tessera-cmd.exe build-windows/dist/tessera-*-setup.exe; do
  osslsigncode verify -CAfile "$TESSERA_SIGNING_CA" -in "$signed" >"$signing/verify.log" 2>&1 ||
    { cat "$signing/verify.log"; echo "FAILED: the signature of $signed does not verify"; exit 1; }
  echo "ok: $(basename "$signed") carries a signature that verifies"
done
/usr/bin/python3 tests/app/windows/check_imports.py build-windows/dist/Tessera build-windows/dist/tessera-cmd.exe \
  build-windows/dist/tessera-*-setup.exe build-windows/dist/tessera-*-portable.zip
tests/app/windows/install_test.sh build-windows/dist
echo "test-windows: installer checked in $((SECONDS - started)) s"

if [ ! -x build/tessera-cmd ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target tessera-cmd
fi
/usr/bin/python3 tests/interop/cross_platform.py build/tessera-cmd build-windows/tessera-cmd.exe
echo "test-windows: done in $((SECONDS - started)) s"
