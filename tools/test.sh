#!/usr/bin/env bash
# Checks the C++ formatting and that the committed pictures and sounds are what
# tools/assets/ makes, builds the game and runs every test (and the browser build's), then
# builds and runs them again under AddressSanitizer and UndefinedBehaviorSanitizer, and under
# ThreadSanitizer.
# Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
tools/format.sh
# The committed pictures and sounds are what their scripts make.
tools/assets/check.sh

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEDRIFT_WERROR=$werror
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs")

# The Debian package, checked by lintian (ctest checked its menu entry and metainfo). Known
# warnings, on purpose: the game ships its own copy of the DejaVu fonts it draws with (also in
# fonts-dejavu-core), and the package is not uploaded to Debian, so it closes no ITP bug.
tools/package.sh
lintian --fail-on error,warning \
  --suppress-tags duplicate-font-file,initial-upload-closes-no-bugs build/package/tiledrift_*.deb

# The browser build: the wasm runner's golden traces, and the game in a phone's Chromium.
tools/web.sh --test

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTILEDRIFT_SANITIZE=ON \
  -DTILEDRIFT_WERROR=$werror -DTILEDRIFT_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")
# The game in a window, played and quit, under the same sanitizers.
tests/desktop/window_session.sh build/sanitize/tiledrift

# The same tests under ThreadSanitizer: the picture and sound decoding threads, the ad and
# crash-reporter workers.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEDRIFT_TSAN=ON \
  -DTILEDRIFT_WERROR=$werror -DTILEDRIFT_BENCH=OFF
cmake --build build/tsan -j"$jobs"
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs")

# Every fuzz target for a few seconds, and every input that once crashed one.
tools/fuzz.sh --seconds 5 --fresh
