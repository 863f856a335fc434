#!/usr/bin/env bash
# Builds the UI (when present) and then everything native into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x scripts/build-ui.sh ]; then ./scripts/build-ui.sh; fi
cmake --preset default -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build --preset default -j "$(nproc)"
