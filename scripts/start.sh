#!/usr/bin/env bash
# Set-up, build, then start Tessera. Without a display (a server, a container,
# CI) it starts a virtual one, says so, and saves a screenshot of the loaded
# window to build/tessera-window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
screenshot="build/tessera-window.png"

# Inside the virtual display: start the program, wait until its page has
# drawn and settled, take the picture, then keep running while someone can
# press Ctrl-C (or end at once when nobody is there to).
if [ "${1:-}" = "--inside-virtual-display" ]; then
  build/tessera &
  program=$!
  trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null || true' EXIT
  window=""
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Tessera v' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || { echo "start: Tessera ended before its window appeared" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "start: no Tessera window appeared" >&2; exit 1; }
  # Loaded: the page shows more than a blank or a one-line loading text, and
  # two pictures a second apart agree but for a blinking caret.
  previous="" shot="$(mktemp --suffix=.png)"
  for _ in $(seq 1 60); do
    sleep 1
    import -window "$window" "$shot"
    spread=$(convert "$shot" -colorspace gray -format '%[fx:standard_deviation]' info:)
    if [ -n "$previous" ] && awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
      changed=$(compare -metric AE -fuzz 5% "$previous" "$shot" null: 2>&1 || true)
      awk -v c="$changed" 'BEGIN { exit !(c + 0 < 2000) }' && break
    fi
    previous="${shot%.png}-previous.png"
    cp "$shot" "$previous"
  done
  mv "$shot" "$screenshot"
  rm -f "${shot%.png}-previous.png"
  echo "start: the loaded window is saved as $(realpath "$screenshot")"
  if [ -t 0 ]; then
    echo "start: Tessera runs on the virtual display; press Ctrl-C to end it"
    wait "$program"
  fi
  exit 0
fi

./scripts/setup.sh
./scripts/build.sh
if [ ! -x build/tessera ]; then
  # A platform without the desktop program: the headless command runner
  # reads one JSON command per line on standard input.
  exec build/tessera-cmd
fi

session=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then session=(dbus-run-session --); fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${session[@]}" build/tessera
fi
echo "start: no display found; starting a virtual display (Xvfb, 1920x1080) for Tessera"
# A private session bus too, so this run never hands itself to an instance
# running elsewhere.
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" --inside-virtual-display
