#!/usr/bin/env bash
# The layout check: the page built with its in-memory backend, shown by WebKitGTK's MiniBrowser
# under WebKitWebDriver on a virtual display, every screen and dialog at three window sizes, in
# both languages and themes, and Windows High Contrast in headless Chromium with forced colours
# emulated. Geometry is asserted and each picture compared with the approved
# one in e2e/layout/approved/. After a deliberate change of look, approve the new pictures with
#   TESSERA_LAYOUT_APPROVE=1 scripts/test-layout.sh
# and commit them with the change. Pictures of the run land in build/layout-artifacts/.
# An optional argument runs only the combinations whose name matches it (e.g. 911x478-ja).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-ui.sh"
"$here/setup-e2e.sh"
cd "$here/.."
(cd ui && npm run --silent build:fake)
pattern=()
if [ $# -gt 0 ]; then pattern=("--test-name-pattern=$1"); fi
exec timeout --kill-after=30 900 \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-concurrency=1 --test-reporter=spec "${pattern[@]}" e2e/layout/
