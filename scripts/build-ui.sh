#!/usr/bin/env bash
# Builds the web UI into ui/dist (the page the desktop program embeds).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup-ui.sh"
cd "$here/../ui"
npm run --silent build
