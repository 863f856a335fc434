#!/usr/bin/env bash
# The import check against programs built to break it: one linked with
# zlib's import library (libz.dll.a, so it needs zlib1.dll), one needing a
# DLL of ours that is shipped beside it or not, one needing only Windows.
# The check must pass and fail exactly where Windows' loader would.
set -euo pipefail
checker="$(cd "$(dirname "$0")" && pwd)/check_imports.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=x86_64-w64-mingw32-gcc-posix
fail() {
  echo "FAILED: $*"
  exit 1
}
expect() {  # expect pass|fail WHAT PATH...
  local wanted="$1" what="$2"
  shift 2
  local got=pass
  /usr/bin/python3 "$checker" "$@" >"$work/out" 2>&1 || got=fail
  [ "$got" = "$wanted" ] || fail "$what: the check said $got ($(cat "$work/out"))"
  echo "ok: $what"
}

cat >"$work/plain.c" <<'C'
#include <windows.h>
int main(void) { return (int)GetTickCount() & 0; }
C
cat >"$work/zlib.c" <<'C'
#include <zlib.h>
int main(void) { unsigned char out[4]; uLongf length = sizeof out; return uncompress(out, &length, out, 0) & 0; }
C
cat >"$work/helper.c" <<'C'
__declspec(dllexport) int helper(void) { return 0; }
C
cat >"$work/uses_helper.c" <<'C'
__declspec(dllimport) int helper(void);
int main(void) { return helper(); }
C
mkdir -p "$work/system" "$work/zlib" "$work/shipped" "$work/alone" "$work/zip/Tessera"
"$cc" -O1 -o "$work/system/plain.exe" "$work/plain.c"
"$cc" -O1 -o "$work/zlib/tessera.exe" "$work/zlib.c" /usr/x86_64-w64-mingw32/lib/libz.dll.a
"$cc" -O1 -shared -o "$work/shipped/helper.dll" "$work/helper.c" -Wl,--out-implib,"$work/libhelper.dll.a"
"$cc" -O1 -o "$work/shipped/tessera.exe" "$work/uses_helper.c" "$work/libhelper.dll.a"
cp "$work/shipped/tessera.exe" "$work/alone/"

expect pass "a program needing only Windows' DLLs passes" "$work/system/plain.exe"
expect fail "a program linked with libz.dll.a (needs zlib1.dll) fails" "$work/zlib/tessera.exe"
expect fail "a folder holding it fails" "$work/zlib"
expect pass "a program whose DLL ships beside it passes" "$work/shipped"
expect fail "the same program without its DLL fails" "$work/alone/tessera.exe"
cp "$work/shipped/tessera.exe" "$work/shipped/helper.dll" "$work/zip/Tessera/"
(cd "$work/zip" && /usr/bin/python3 -m zipfile -c "$work/shipped.zip" Tessera/)
expect pass "a zip holding the program with its DLL passes" "$work/shipped.zip"
rm "$work/zip/Tessera/helper.dll" && cp "$work/zlib/tessera.exe" "$work/zip/Tessera/zlib.exe"
(cd "$work/zip" && /usr/bin/python3 -m zipfile -c "$work/broken.zip" Tessera/)
expect fail "a zip missing the DLL, or holding a program that needs zlib1.dll, fails" "$work/broken.zip"
