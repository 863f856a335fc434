#!/usr/bin/env bash
# Cross-builds the Windows x86-64 programs (the desktop program tessera.exe
# and its test form, the runner tessera-cmd.exe and the GoogleTest suites)
# into build-windows/.
#
# Installs what is missing (mingw-w64, wine, zlib for both sides, NSIS), then
# builds the two libraries Debian does not package for mingw from Debian's
# own sources, once:
#   - OpenSSL's libcrypto, static, from `apt-get source openssl`, so Linux
#     and Windows share one crypto library; kept in build-windows/deps/,
#     keyed on the source version;
#   - GoogleTest from /usr/src/googletest (the googletest package).
# Restores Microsoft's WebView2 SDK from NuGet with the .NET SDK's dotnet
# (packaging/windows/webview2-sdk.proj pins the version) into
# build-windows/nuget/, and builds the asset packer for this machine
# (backend/app/tools) into build-windows/host-tools/.
# Runs from any folder; the build itself is `cmake --preset windows`.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build-windows"
deps="$out/deps"
jobs="${JOBS:-$(nproc)}"
mkdir -p "$deps"

# A private wine prefix: GoogleTest's test discovery already runs the test
# programs at build time, and wine must never make or use one in $HOME.
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    "${as_root[@]}" apt-get update -qq
    apt_updated=1
  fi
}

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest
  cmake make perl dpkg-dev libz-mingw-w64-dev zlib1g-dev python3 nsis python3-pefile osslsigncode xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
if ((${#missing[@]})); then
  echo "build-windows: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- OpenSSL ---------------------------------------------------------------
# apt-get source needs a source line for bookworm; ours lives in its own file.
deb_src=/etc/apt/sources.list.d/tessera-bookworm-src.sources
if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "build-windows: enabling Debian's source packages in $deb_src"
  "${as_root[@]}" tee "$deb_src" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_updated=0
fi

openssl_version=$(apt-cache showsrc openssl 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1 || true)
if [ -z "$openssl_version" ]; then
  apt_update
  openssl_version=$(apt-cache showsrc openssl | sed -n 's/^Version: //p' | sort -V | tail -n1)
fi
openssl_prefix="$deps/openssl-$openssl_version"
if [ ! -f "$openssl_prefix/lib/libcrypto.a" ]; then
  echo "build-windows: building OpenSSL $openssl_version's libcrypto for Windows (a few minutes, once)"
  started=$SECONDS
  src="$deps/src"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq --download-only "openssl=$openssl_version" >/dev/null 2>&1 ||
    { apt_update && cd "$src" && apt-get source -qq --download-only "openssl=$openssl_version"; })
  (cd "$src" && dpkg-source -x --no-check ./*.dsc openssl >/dev/null)
  (
    cd "$src/openssl"
    ./Configure mingw64 no-shared no-tests --cross-compile-prefix=x86_64-w64-mingw32- \
      --prefix="$openssl_prefix" --libdir=lib >/dev/null
    make -s -j"$jobs" build_libs >/dev/null
    make -s install_dev >/dev/null
  )
  rm -rf "$src"
  echo "build-windows: OpenSSL built in $((SECONDS - started)) s"
fi
ln -sfn "openssl-$openssl_version" "$deps/openssl"

# --- GoogleTest --------------------------------------------------------------
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_prefix="$deps/googletest-$gtest_version"
if [ ! -f "$gtest_prefix/lib/libgtest.a" ]; then
  echo "build-windows: building GoogleTest $gtest_version for Windows"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$deps/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
  rm -rf "$deps/googletest-build"
fi
ln -sfn "googletest-$gtest_version" "$deps/googletest"

# --- wine --------------------------------------------------------------------
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "build-windows: creating the private wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

# --- WebView2 SDK ------------------------------------------------------------
webview2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([0-9.]*\)".*/\1/p' \
  packaging/windows/webview2-sdk.proj)
if [ ! -f "$out/nuget/microsoft.web.webview2/$webview2_version/build/native/include/WebView2.h" ]; then
  if ! command -v dotnet >/dev/null; then
    echo "build-windows: the .NET SDK (dotnet) restores the WebView2 SDK from NuGet, and it is missing" >&2
    exit 1
  fi
  echo "build-windows: restoring Microsoft.Web.WebView2 $webview2_version from NuGet"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore packaging/windows/webview2-sdk.proj \
    --packages "$out/nuget" -p:BaseIntermediateOutputPath="$out/nuget-obj/" -v quiet >/dev/null
fi

# --- The asset packer, for this machine -------------------------------------
cmake -S backend/app/tools -B "$out/host-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/host-tools" -j"$jobs" >/dev/null

# --- Tessera -----------------------------------------------------------------
# A cache from before zlib was linked statically still names the import
# library libz.dll.a (the program would need zlib1.dll): forget it.
zlib_reset=()
if [ -f "$out/CMakeCache.txt" ] && grep -q '^ZLIB_LIBRARY[A-Z_]*:FILEPATH=.*\.dll\.a$' "$out/CMakeCache.txt"; then
  zlib_reset=(-UZLIB_LIBRARY -UZLIB_LIBRARY_RELEASE -UZLIB_LIBRARY_DEBUG -UZLIB_INCLUDE_DIR)
fi
cmake --preset windows "${zlib_reset[@]}" -DTESSERA_PACK_ASSETS="$out/host-tools/tessera-pack-assets" >/dev/null
cmake --build --preset windows -j"$jobs" "$@"
