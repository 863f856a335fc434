#!/usr/bin/env bash
# The Windows runner refuses a data folder another user owns. Wine shows a
# file of another Unix user as owned by S-1-5-7 (and the Unix user's own as
# the user's SID), so a folder handed to "nobody" is another account's
# folder to the program's owner check (GetSecurityInfo), read as on Windows.
# Handing a folder to another user needs root (or sudo without a password);
# without either the test says so and skips.
#   foreign_folder_test.sh build-windows/tessera-cmd.exe   (WINEPREFIX set)
set -euo pipefail
runner="$1"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "SKIPPED: another user's data folder (needs root or sudo to hand a folder to nobody)"
    exit 0
  fi
  as_root=(sudo -n)
fi
work=$(mktemp -d)
trap '"${as_root[@]}" rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
ask() { # ask FOLDER: the runner's answer to one command in that data folder
  printf '%s\n' '{"cmd":"is_master_password_set","args":{}}' |
    wine "$runner" --data-dir "$(winepath -w "$1")" 2>/dev/null | tr -d '\r'
}

answers() { # answers ANSWER JSON: whether the runner's answer line is that JSON value
  /usr/bin/python3 -c 'import json, sys; sys.exit(json.loads(sys.argv[1]) != json.loads(sys.argv[2]))' "$1" "$2"
}

mkdir "$work/theirs" "$work/mine"
"${as_root[@]}" chown 65534:65534 "$work/theirs"
answer="$(ask "$work/theirs")"
reason="$(winepath -w "$work/theirs" | sed 's/\\/\\\\/g') belongs to S-1-5-7, not to this user"
expected="{\"err\": \"その他のエラー: アプリデータディレクトリの取得に失敗: $reason\"}"
answers "$answer" "$expected" || fail "another user's folder: the runner answered $answer, not $expected"
[ -z "$(ls -A "$work/theirs")" ] || fail "the runner wrote into another user's folder: $(ls -A "$work/theirs")"
echo "ok: another user's data folder is refused and left untouched"
answer="$(ask "$work/mine")"
answers "$answer" '{"ok": false}' || fail "the user's own folder: the runner answered $answer"
echo "ok: the user's own data folder serves"
