#!/usr/bin/env bash
# The runner must work whatever C allocator the process ends up with: one
# preloaded ahead of glibc's (here jemalloc) takes every malloc and free,
# and nothing of ours may hand its blocks to glibc's allocator. A set-up,
# an unlock, a save, a read back and a lock, each answered as usual.
set -euo pipefail
runner="$1"
allocator=""
for candidate in /usr/lib/*/libjemalloc.so.2 /usr/lib/libjemalloc.so.2; do
  if [ -e "$candidate" ]; then
    allocator="$candidate"
    break
  fi
done
if [ -z "$allocator" ]; then
  echo "libjemalloc.so.2 is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
group='{"id":"g1","name":"Mail","columns":[{"id":"c1","name":"Password","isPassword":true}],"rows":[{"id":"r1","cells":{"c1":"s3cret-value"}}]}'
answers="$(
  printf '%s\n' \
    '{"cmd":"set_master_password","args":{"password":"preloaded-allocator-1"}}' \
    '{"cmd":"lock_app","args":{}}' \
    '{"cmd":"verify_master_password","args":{"password":"preloaded-allocator-1"}}' \
    "{\"cmd\":\"save_groups\",\"args\":{\"groups\":[$group]}}" \
    '{"cmd":"get_groups","args":{}}' \
    '{"cmd":"lock_app","args":{}}' |
    env -u LD_PRELOAD XDG_DATA_HOME="$profile" LD_PRELOAD="$allocator" "$runner"
)"
expected_prefixes=('{"ok":' '{"ok":' '{"ok":' '{"ok":' '{"ok": [' '{"ok":')
mapfile -t lines <<<"$answers"
if [ "${#lines[@]}" -ne "${#expected_prefixes[@]}" ]; then
  printf 'expected %d answers, got:\n%s\n' "${#expected_prefixes[@]}" "$answers" >&2
  exit 1
fi
for i in "${!lines[@]}"; do
  if [[ "${lines[$i]}" != "${expected_prefixes[$i]}"* ]]; then
    printf 'answer %d is not a success: %s\n' "$((i + 1))" "${lines[$i]}" >&2
    exit 1
  fi
done
if [[ "${lines[4]}" != *'s3cret-value'* ]]; then
  echo "the saved cell did not come back: ${lines[4]}" >&2
  exit 1
fi
