#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and sanitizers in build-fuzz/ and
# runs each for a bounded time (seconds, first argument). A crash fails the run
# and leaves its input in build-fuzz/findings/ to be turned into a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake --preset fuzz >/dev/null
shopt -s nullglob
targets=()
for source in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p build-fuzz/findings
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds+=("tests/fuzz/seeds/$name")
  [ -d "tests/fuzz/regressions" ] && seeds+=("tests/fuzz/regressions")
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>build-fuzz/$name.log \
    || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
done
