#!/usr/bin/env bash
# The desktop program's black-box tests (e2e/desktop/): a virtual display and
# a private session bus of their own, a window manager started by the runner;
# the tests start the programs, a tray watcher, WebDriver and loopback servers
# themselves. An optional argument runs only the test files whose name
# contains it (or, when no file name does, the tests whose name matches it).
# Screenshots of what the tests saw are left in build/gui-artifacts/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-e2e.sh"
cd "$here/.."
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
  dbus-run-session -- node e2e/run.mjs desktop "$@"
