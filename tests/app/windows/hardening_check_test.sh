#!/usr/bin/env bash
# The Windows hardening check against programs built to break it: one built
# as the release programs are (stack protector, FORTIFY, libssp linked in,
# high-entropy ASLR, DEP), and one per missing property. The check must
# pass the first and fail each of the others, naming what is missing; the
# hardened one must need no libssp-0.dll.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=x86_64-w64-mingw32-gcc-posix
fail() {
  echo "FAILED: $*"
  exit 1
}
expect() { # expect pass|fail WHAT TEXT PROGRAM: the check's verdict, and TEXT in what it says when failing
  local wanted="$1" what="$2" text="$3" program="$4"
  local got=pass
  "$here/check_hardening.sh" "$program" >"$work/out" 2>&1 || got=fail
  [ "$got" = "$wanted" ] || fail "$what: the check said $got ($(cat "$work/out"))"
  if [ -n "$text" ] && ! grep -q "$text" "$work/out"; then fail "$what: the check did not say \"$text\": $(cat "$work/out")"; fi
  echo "ok: $what"
}

# A copy whose size the compiler cannot see (FORTIFY's checked copy) into a
# local array (a canary).
cat >"$work/copy.c" <<'C'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
  char buffer[64];
  memcpy(buffer, argv[0], strlen(argv[0]) + (size_t)argc);
  puts(buffer);
  return 0;
}
C
hardened=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -static
  -Wl,--dynamicbase,--nxcompat,--high-entropy-va)
build() { # build NAME FLAGS...
  local name="$1"
  shift
  "$cc" -o "$work/$name.exe" "$work/copy.c" "$@" -Wl,-Bstatic -lssp
}
build hardened "${hardened[@]}"
build no-canary "${hardened[@]}" -fno-stack-protector
build no-fortify "${hardened[@]}" -U_FORTIFY_SOURCE
build no-high-entropy "${hardened[@]}" -Wl,--disable-high-entropy-va
build no-aslr "${hardened[@]}" -Wl,--disable-dynamicbase,--disable-high-entropy-va
build no-dep "${hardened[@]}" -Wl,--disable-nxcompat

expect pass "a program built as the release programs are passes" "" "$work/hardened.exe"
/usr/bin/python3 "$here/check_imports.py" "$work/hardened.exe" >"$work/imports" 2>&1 ||
  fail "the hardened program needs a DLL Windows lacks: $(cat "$work/imports")"
echo "ok: the hardened program needs no libssp-0.dll"
expect fail "a program without canaries fails" "no stack protector" "$work/no-canary.exe"
expect fail "a program without FORTIFY fails" "FORTIFY is off" "$work/no-fortify.exe"
expect fail "a program without high-entropy ASLR fails" "no HIGH_ENTROPY_VA" "$work/no-high-entropy.exe"
expect fail "a program without ASLR fails" "no DYNAMIC_BASE" "$work/no-aslr.exe"
expect fail "a program without DEP fails" "no NX_COMPAT" "$work/no-dep.exe"
x86_64-w64-mingw32-strip -o "$work/stripped.exe" "$work/hardened.exe"
expect fail "a stripped program cannot be judged" "no symbol table" "$work/stripped.exe"
