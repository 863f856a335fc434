#!/usr/bin/env bash
# The Windows build's stage of the test command: builds the Windows runner and
# the vault and command suites (scripts/build-windows.sh), runs the suites
# under wine through CTest, then runs the cross-platform checks from the
# Linux side: a vault and a backup written by either runner open in the
# other, the Windows runner's files open in Python's own crypto, and both
# runners answer the same command lines alike. Wine uses a private prefix
# under build-windows/; no test touches a real profile.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Nothing the Windows programs do may reach the user's own folders.
export XDG_DATA_HOME="$PWD/build-windows/xdg-data"

./scripts/build-windows.sh --target tessera-cmd tessera_vault_tests tessera_commands_tests
echo "test-windows: built in $((SECONDS - started)) s"

# Each suite runs as one wine process: through CTest every test would start
# wine anew, which takes minutes. The wine server stays up between the
# suites and goes with the stage.
trap 'wineserver -k 2>/dev/null || true' EXIT
for suite in tessera_vault_tests tessera_commands_tests; do
  (cd build-windows/tests && wine "./$suite.exe" --gtest_brief=1)
done
echo "test-windows: suites passed in $((SECONDS - started)) s"

if [ ! -x build/tessera-cmd ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target tessera-cmd
fi
/usr/bin/python3 tests/interop/cross_platform.py build/tessera-cmd build-windows/tessera-cmd.exe
echo "test-windows: done in $((SECONDS - started)) s"
