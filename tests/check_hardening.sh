#!/usr/bin/env bash
# Fails unless each program given was linked with full RELRO and immediate
# binding, carries stack canaries and calls the checked (FORTIFY) forms of
# libc functions somewhere.
set -euo pipefail
status=0
fortified=0
for program in "$@"; do
  dynamic="$(readelf -d "$program")"
  if ! grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic"; then
    echo "$program: not bound at start-up (no BIND_NOW)" >&2
    status=1
  fi
  if ! readelf -lW "$program" | grep -q GNU_RELRO; then
    echo "$program: no RELRO segment" >&2
    status=1
  fi
  symbols="$(readelf -W --dyn-syms "$program")"
  if ! grep -q '__stack_chk_fail' <<<"$symbols"; then
    echo "$program: no stack protector" >&2
    status=1
  fi
  if grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols"; then fortified=1; fi
done
if [ "$fortified" -ne 1 ]; then
  echo "no program calls a checked libc function: FORTIFY is off" >&2
  status=1
fi
exit "$status"
