#!/usr/bin/env bash
# The UI's unit tests (Vitest on jsdom) and its type check.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-ui.sh"
cd "$here/../ui"
npm test
npm run --silent typecheck
