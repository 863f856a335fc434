#!/usr/bin/env bash
# Set-up, the C++ style check, build, clang-tidy, and every test: unit and
# integration suites through CTest, the session's concurrency tests under
# ThreadSanitizer, each fuzzer for a short bounded run, the UI's own suite and
# its layout check in a real browser, the desktop program's suites, and the Windows build under wine
# (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
./scripts/build.sh
./scripts/lint-cpp.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
./scripts/tsan.sh
./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
for stage in scripts/test-ui.sh scripts/test-layout.sh scripts/test-gui.sh scripts/test-e2e.sh scripts/test-windows.sh; do
  if [ -x "$stage" ]; then "$stage"; fi
done
