#!/usr/bin/env bash
# The Windows build's stage of the test command: builds the Windows programs
# and suites (scripts/build-windows.sh), runs the suites under wine (the
# secret clipboard's under Xvfb, on wine's X11 clipboard), checks the desktop
# program's resources with a PE reader, drives its window and tray from
# outside under Xvfb (tests/app/windows/shell_driver.cpp), checks which system
# events take a copied secret back, the missing-runtime exit and the update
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
  tessera_shell_tests tessera_shell_driver tessera_update_probe tessera_win32_clipboard_tests
echo "test-windows: built in $((SECONDS - started)) s"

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
# The update client over WinHTTP against a loopback HTTPS server whose
# throw-away authority goes into the private prefix's Root store.
node tests/app/windows/update_test.mjs build-windows/tests/tessera_update_probe.exe
echo "test-windows: desktop program checked in $((SECONDS - started)) s"

packaging/windows/package.sh
tests/app/windows/install_test.sh build-windows/dist
echo "test-windows: installer checked in $((SECONDS - started)) s"

if [ ! -x build/tessera-cmd ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target tessera-cmd
fi
/usr/bin/python3 tests/interop/cross_platform.py build/tessera-cmd build-windows/tessera-cmd.exe
echo "test-windows: done in $((SECONDS - started)) s"
