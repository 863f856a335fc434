#!/usr/bin/env bash
# Release build of the benchmarks into build-bench/, then one run of all of
# them. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='DeriveKey|Pbkdf2|Compression'
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSERA_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tessera_bench
./build-bench/bench/tessera_bench "$@"
