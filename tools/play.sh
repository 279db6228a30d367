#!/usr/bin/env bash
# Builds the game and starts it. Installs the Debian packages it needs first.
# Arguments are passed to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target tiledrift-headless
exec build/release/tiledrift-headless --data assets "$@"
