#!/usr/bin/env bash
# Builds the leaderboard server into build/server and starts it on this machine with the
# embedded store (SQLite in server-state/), serving the browser build's site too when
# tools/web.sh --build has made it. Installs the Debian packages it needs first.
# Arguments go to the server after the defaults (see tools/server.sh --help), e.g.
#   tools/server.sh --listen 0.0.0.0:8443 --cert cert.pem --key key.pem
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh server
cmake -S . -B build/server -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTILEDRIFT_BENCH=OFF \
  -DTILEDRIFT_DESKTOP=OFF >/dev/null
cmake --build build/server -j"$(nproc)" --target tiledrift-server
defaults=(--listen 127.0.0.1:8080 --state server-state
          --database sqlite:server-state/leaderboard.sqlite --data assets)
[ -d build/web/site ] && defaults+=(--site build/web/site)
exec build/server/tiledrift-server "${defaults[@]}" "$@"
