#!/usr/bin/env bash
# Builds the command tests with ThreadSanitizer in build-tsan/ and runs the
# concurrency tests of the session; any reported data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target tessera_commands_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/tessera_commands_tests --gtest_filter='SessionConcurrency*:SessionTest.*'
