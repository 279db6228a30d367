#!/usr/bin/env bash
# Regenerates the golden traces and generator values in tests/golden/ from the current code.
# Run it only for a change that is meant to alter what the game does, and say why in the commit;
# `git diff tests/golden` shows what changed.
#   tools/golden.sh            - every case
#   tools/golden.sh NAME...    - the named cases (decline, continue, android, random, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test

build=build/release
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target tiledrift-headless golden_random

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(random)
  for args in tests/golden/*.args; do
    cases+=("$(basename "$args" .args)")
  done
fi
for name in "${cases[@]}"; do
  cmake -DCASE="$name" -DSOURCE="$PWD" -DHEADLESS="$build/tiledrift-headless" \
    -DRANDOM="$build/golden_random" -DOUT="$build/golden" -DUPDATE=ON -P tests/golden/run.cmake
done
