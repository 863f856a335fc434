#!/usr/bin/env bash
# Fails unless each Windows program given (PE, with its symbol table) asks
# the loader for address-space randomisation with high entropy
# (DYNAMIC_BASE, HIGH_ENTROPY_VA) and a non-executable data segment
# (NX_COMPAT), carries stack canaries (code reading __stack_chk_guard) and
# calls the checked (FORTIFY) forms of C runtime functions somewhere: the
# Windows form of tests/check_hardening.sh, read from the built files.
#   check_hardening.sh PROGRAM.exe...
set -euo pipefail
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
nm="${NM:-x86_64-w64-mingw32-nm}"
status=0
fortified=0
for program in "$@"; do
  # The flags objdump names on the indented lines under DllCharacteristics.
  flags="$("$objdump" -p "$program" |
    awk '/^DllCharacteristics/ { on = 1; next } on && /^[[:space:]]/ { print $1; next } { on = 0 }')"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    if ! grep -qx "$flag" <<<"$flags"; then
      echo "$program: no $flag in its DllCharacteristics" >&2
      status=1
    fi
  done
  symbols="$("$nm" "$program" 2>/dev/null || true)"
  if [ -z "$symbols" ]; then
    echo "$program: no symbol table to read (stripped?)" >&2
    status=1
    continue
  fi
  # libssp brings __stack_chk_fail along with the checked functions; only
  # code compiled with canaries reads the guard (through its .refptr).
  if ! grep -Eq ' __stack_chk_fail$' <<<"$symbols" || ! grep -Eq ' \.refptr\.__stack_chk_guard$' <<<"$symbols"; then
    echo "$program: no stack protector" >&2
    status=1
  fi
  if grep -E ' __[a-z_]+_chk$' <<<"$symbols" | grep -vq '__stack_chk'; then fortified=1; fi
done
if [ "$fortified" -ne 1 ]; then
  echo "no program calls a checked C runtime function: FORTIFY is off" >&2
  status=1
fi
exit "$status"
