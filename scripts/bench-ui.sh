#!/usr/bin/env bash
# The page's figures as ratios against baselines measured in the same run,
# each beside its goal (never part of the tests): start-up of build/tessera
# against WebKitGTK's MiniBrowser, build/tessera-test's page with 5,000 rows
# x 8 columns under a 4x CPU slowdown (a cgroup v1 cpu group, as root; without
# one it warns and runs at full speed), and the size of ui/dist.
#
#   scripts/bench-ui.sh [--only startup,page,bundle] [--rounds N] [--rows N] [--slowdown F]
#
# Uses the builds in build/ (scripts/build-ui.sh, then
# cmake --build build --target tessera tessera-test tessera-cmd).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-e2e.sh" >&2
cd "$here/.."
build="${TESSERA_BUILD_DIR:-build}"
for program in tessera tessera-test tessera-cmd; do
  if [ ! -x "$build/$program" ]; then
    echo "bench-ui: $build/$program is missing; run scripts/build.sh first" >&2
    exit 1
  fi
done
mkdir -p "$build/bench-ui"
poller="$build/bench-ui/first-paint"
if [ ! -x "$poller" ] || [ bench/ui/first-paint.c -nt "$poller" ]; then
  cc -O2 -Wall -Wextra -Werror -o "$poller" bench/ui/first-paint.c -lX11
fi
exec timeout --kill-after=30 1800 \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node bench/ui/run.mjs --poller "$poller" "$@"
