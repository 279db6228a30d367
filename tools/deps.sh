#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing.
#   tools/deps.sh build   - compiler, CMake, SDL2 and its image/ttf parts, libvorbis, libpng, FreeType,
#                           nlohmann-json, and for the languages gettext (msgfmt checks the
#                           catalogues), Noto Sans CJK and fonttools (which cuts it; with
#                           brotli for the page's WOFF2 cuts)
#   tools/deps.sh test    - the above plus GoogleTest, GoogleMock, Google Benchmark,
#                           clang-format (the format check), strace (the preferences' test
#                           watches their calls to the disk), the package's tools below, and
#                           Xvfb and xdotool (a window session under the sanitizers), and the
#                           server's SQLite, OpenSSL, libpq and PostgreSQL 15 (its store's tests),
#                           Boost's headers (Beast, which the HTTP library was measured against),
#                           and rsvg-convert, sox and DejaVu Sans (tools/assets/check.sh makes
#                           the pictures and sounds again)
#   tools/deps.sh server  - the build packages plus what the leaderboard server is built on:
#                           cpp-httplib, SQLite, OpenSSL and libpq
#   tools/deps.sh package - the build packages plus dpkg-dev (shlibdeps, hardening flags) and
#                           the checkers: desktop-file-utils, appstream, lintian
#   tools/deps.sh perf    - the build packages plus Xvfb, xdotool, xev, ImageMagick and bc,
#                           which bench/measure_desktop.sh drives and watches the game with
#   tools/deps.sh fuzz    - the build packages plus clang and its libFuzzer and sanitizer runtimes
#   tools/deps.sh web     - the build packages plus emscripten (and the acorn module its linker
#                           needs), Binaryen's and terser's optimisers for the page's code, brotli
#                           and gzip (the precompressed copies), ffmpeg and webp (the browser's
#                           copies of the sounds and pictures), Node
#                           and npm (the browser tests' driver comes from npm) and Chromium,
#                           the browser the tests run in
#   tools/deps.sh plot    - only Python 3 with matplotlib and numpy, which tools/plot.py draws with
set -euo pipefail

packages=(build-essential cmake pkg-config nlohmann-json3-dev
          libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libvorbis-dev libpng-dev libfreetype-dev
          libcurl4-openssl-dev gettext python3 python3-fonttools python3-brotli fonts-noto-cjk)
if [ "${1:-build}" = test ]; then
  packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format git strace
            libcpp-httplib-dev libsqlite3-dev libssl-dev libpq-dev postgresql-15 libboost-dev
            dpkg-dev desktop-file-utils appstream lintian xvfb xdotool
            librsvg2-bin sox libsox-fmt-base fonts-dejavu-core python3)
elif [ "${1:-build}" = server ]; then
  packages+=(libcpp-httplib-dev libsqlite3-dev libssl-dev libpq-dev)
elif [ "${1:-build}" = package ]; then
  packages+=(dpkg-dev desktop-file-utils appstream lintian)
elif [ "${1:-build}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
elif [ "${1:-build}" = web ]; then
  packages+=(emscripten node-acorn binaryen terser chromium python3 brotli gzip ffmpeg webp)
  # A Node from elsewhere (one that brings its own npm) does as well as Debian's.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
elif [ "${1:-build}" = plot ]; then
  packages=(python3 python3-matplotlib python3-numpy)
elif [ "${1:-build}" = perf ]; then
  packages+=(xvfb xdotool x11-utils imagemagick bc)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Please install the missing packages, then run this again:"
  echo "  apt-get install ${missing[*]}"
  exit 1
fi
