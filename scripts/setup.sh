#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and only those
# that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  python3 python3-cryptography
  # The desktop program: GTK 3, WebKitGTK 4.1, the tray menu, HTTPS, zlib.
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libcurl4-openssl-dev zlib1g-dev
  bubblewrap xdg-dbus-proxy dpkg-dev
  # Its black-box tests: virtual display, session bus, window manager,
  # WebDriver, screenshots, signing, a tray watcher in Python, a CJK font.
  xvfb xauth dbus x11-utils xdotool openbox imagemagick webkit2gtk-driver
  minisign python3-gi gir1.2-glib-2.0 fonts-ipafont-gothic desktop-file-utils
  # The page's context menu, read back through the accessibility tree.
  at-spi2-core gir1.2-atspi-2.0
  # The layout check's High Contrast pass: a browser that can emulate forced colours.
  chromium chromium-driver
  # The end-to-end journeys: the clipboard of the virtual display.
  xclip
  # The runner's memory test takes a core of a live runner with gcore.
  gdb
  # The programs are run under another C allocator than glibc's.
  libjemalloc2
  # Profiling the benchmarks (scripts/bench.sh).
  linux-perf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The UI's npm packages, once the UI exists.
here="$(cd "$(dirname "$0")" && pwd)"
if [ -x "$here/setup-ui.sh" ]; then "$here/setup-ui.sh"; fi
# The end-to-end suite's npm packages (a WebDriver client).
if [ -x "$here/setup-e2e.sh" ]; then "$here/setup-e2e.sh"; fi
