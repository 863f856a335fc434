#!/usr/bin/env bash
# The end-to-end journeys (e2e/): the real test program driven through
# WebKitWebDriver under a virtual display and a private session bus of their
# own. An optional argument runs only the journey files whose name contains it.
# Screenshots of every screen are left in build/e2e-artifacts/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-e2e.sh"
cd "$here/.."
# The harness's own code first: lint rules and formatting, in seconds.
(cd e2e && npm run --silent lint && npm run --silent format:check)
build="${TESSERA_BUILD_DIR:-build}"
for program in tessera-test tessera-cmd; do
  if [ ! -x "$build/$program" ]; then
    echo "test-e2e: $build/$program is missing; run scripts/build.sh first" >&2
    exit 1
  fi
done
# Bounded, so a program that hangs cannot hold the whole run to its limit.
exec timeout --kill-after=30 900 \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node e2e/run.mjs journeys "$@"
