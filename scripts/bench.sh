#!/usr/bin/env bash
# Release build of the benchmarks into build-release/, then one run of all of
# them. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='DeriveKey|Pbkdf2|Compression'
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tessera_bench
./build-release/bench/tessera_bench "$@"
