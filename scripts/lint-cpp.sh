#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over the backend's sources, using
# the compile commands of build/ (so run scripts/build.sh first). Any finding
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || { echo "lint-cpp: build/ has no compile_commands.json; run scripts/build.sh" >&2; exit 1; }
mapfile -t files < <(git ls-files 'backend/*.cpp' | sed "s|^|$PWD/|")
run-clang-tidy-14 -p build -j "$(nproc)" -quiet "${files[@]}" > build/clang-tidy.log 2>&1 || {
  grep -E "(warning|error): " build/clang-tidy.log | sort -u >&2
  echo "lint-cpp: clang-tidy findings above (whole log in build/clang-tidy.log)" >&2
  exit 1
}
echo "lint-cpp: no findings in ${#files[@]} files"
