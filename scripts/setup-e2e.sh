#!/usr/bin/env bash
# Installs the end-to-end suite's npm packages exactly as e2e/package-lock.json
# pins them, only when node_modules is missing or the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/../e2e"

if ! command -v npm >/dev/null 2>&1; then
  echo "setup-e2e: npm not found; the end-to-end suite needs Node.js 20.19 or newer with npm" >&2
  exit 1
fi

stamp=node_modules/.tessera-lock.sha256
wanted="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ -d node_modules ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

echo "setup-e2e: npm ci"
npm ci --no-audit --no-fund
echo "$wanted" >"$stamp"
