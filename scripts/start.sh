#!/usr/bin/env bash
# Set-up, build, then start Tessera.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
if [ -x build/tessera ]; then
  exec build/tessera
fi
# Until the desktop program exists, the headless command runner is what runs:
# it reads one JSON command per line on standard input.
exec build/tessera-cmd
