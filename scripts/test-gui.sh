#!/usr/bin/env bash
# The desktop program's black-box tests (tests/app/gui_tests.py): a virtual
# display and a private session bus of their own; the tests start a window
# manager, a tray watcher, WebDriver and loopback servers themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TESSERA_BUILD_DIR:-build}"
for program in tessera tessera-test; do
  if [ ! -x "$build/$program" ]; then
    echo "test-gui: $build/$program is missing; run scripts/build.sh first" >&2
    exit 1
  fi
done
# Bounded, so a program that hangs cannot hold the whole run to its limit.
exec timeout --kill-after=30 1200 \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- /usr/bin/python3 tests/app/gui_tests.py "$build" "$@"
