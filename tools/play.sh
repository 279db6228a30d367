#!/usr/bin/env bash
# Builds the desktop game (and the headless runner) into build/play and starts the game. Installs the Debian packages it needs first.
# Arguments are passed to the game (see tools/play.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTILEDRIFT_BENCH=OFF \
  >/dev/null
# The headless runner and the simulator too: the README's examples use them from here.
cmake --build build/play -j"$(nproc)" --target tiledrift tiledrift-headless tiledrift-sim
exec build/play/tiledrift "$@"
