#!/usr/bin/env bash
# The UI's checks: type check, lint and formatting first (quick, and they name
# the line at fault), then the unit tests (Vitest on jsdom).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-ui.sh"
cd "$here/../ui"
npm run --silent typecheck
npm run --silent lint
npm run --silent format:check
npm test
