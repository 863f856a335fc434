#!/usr/bin/env bash
# Release build of the benchmarks into build-release/, then every figure of
# the program as a ratio against a baseline measured in the same run, each
# beside its goal. Benchmarks live here and in bench/, never in the tests.
#
#   scripts/bench.sh                    all ratios (ROUNDS=7 interleaved rounds)
#   scripts/bench.sh --micro [ARGS]     the micro benchmarks instead (Google
#                                       Benchmark), e.g. --benchmark_filter=DeriveKey
#   ROUNDS=15 SIZES_MIB=10,50 scripts/bench.sh
#
# Profiling one of them: perf record -g ./build-release/bench/tessera_bench_ratios
# (perf comes with linux-perf, installed by scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target tessera_bench tessera_bench_ratios tessera-cmd

if [ "${1:-}" = "--micro" ]; then
  shift
  exec ./build-release/bench/tessera_bench "$@"
fi

# 1. The vault: key derivation, unlock, password change, unlock and first
#    read, save and open at each size against the disk-and-cipher floor, and
#    the peak memory of a save and an open; then the same save and open
#    through a live tessera-cmd (whole requests through its pipes) and the
#    runner's peak memory during the save.
./build-release/bench/tessera_bench_ratios --rounds "${ROUNDS:-7}" --sizes-mib "${SIZES_MIB:-10,50}" \
  --runner ./build-release/tessera-cmd

# 2. The page (scripts/bench-ui.sh, with bench/ui/): start-up, the first
#    painted lock screen of build/tessera against WebKitGTK's MiniBrowser
#    painting a small local page, same virtual display, same run (goal
#    <= 1.15); 5,000 rows x 8 columns under a 4x CPU slowdown: search keystroke
#    to paint p90, cell edit commit to paint and the longest frame while
#    scrolling (goals <= 50 ms); the bundle and what the first screen loads.
echo
./scripts/bench-ui.sh
