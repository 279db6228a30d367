#!/usr/bin/env bash
# The game in a browser. Installs what it needs (Debian packages; the tests' driver from npm),
# builds into build/web/ with Debian's emscripten, and serves the game on this machine.
#   tools/web.sh [--port N]   builds, then serves build/web/site/ at http://127.0.0.1:N/
#                             (default 8080) until Ctrl+C; open the address in a browser
#   tools/web.sh --build      builds only
#   tools/web.sh --test       builds, then runs the browser build's tests: the wasm runner's
#                             golden traces and the game in a phone-shaped headless Chromium
#                             (the leaderboard's against tiledrift-server, built in build/release)
#   tools/web.sh --measure [--runs N]
#                             builds, then measures the page in headless Chromium (download,
#                             first paint, script per frame, at rest, memory, Lighthouse;
#                             median of N, 5), each figure beside its aim
#   tools/web.sh --trace      builds, then records Chromium's trace of a first load on a slow
#                             phone and prints the tasks over 50 ms and what filled them
#   tools/web.sh --sizes [--top N] [--grep TEXT]
#                             builds, then a copy of the page's wasm with its functions' names
#                             (build/web/names/), and lists what the code holds by section,
#                             family and function (tools/wasm-sizes.mjs)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=serve
port=8080
runs=5
sizes_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) mode=build ;;
    --test) mode=test ;;
    --measure) mode=measure ;;
    --trace) mode=trace ;;
    --sizes) mode=sizes ;;
    --top|--grep)
      [ $# -ge 2 ] || { echo "web.sh: $1 needs a value" >&2; exit 2; }
      sizes_options+=("$1" "$2")
      shift
      ;;
    --runs)
      [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] ||
        { echo "web.sh: --runs needs a number from 1 to 999" >&2; exit 2; }
      runs=$2
      shift
      ;;
    --port)
      [ $# -ge 2 ] || { echo "web.sh: --port needs a number" >&2; exit 2; }
      port=$2
      shift
      if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1024 ] || [ "$port" -gt 65535 ]; then
        echo "web.sh: --port needs a number from 1024 to 65535 (not \"$port\")" >&2
        exit 2
      fi
      ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option \"$1\" (see tools/web.sh --help)" >&2; exit 2 ;;
  esac
  shift
done

tools/deps.sh web
# Debian's emscripten finds its acorn module only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -f build/web/CMakeCache.txt ]; then
  emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
fi
cmake --build build/web -j"$(nproc)"

# The tests' driver: playwright-core at the version of the lock file, no browser download
# (they run Debian's chromium).
install_driver() {
  if [ ! -d tests/web/node_modules/playwright-core ] ||
     [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
  fi
}

case $mode in
  build)
    echo "Built the browser game in build/web/site/"
    ;;
  test)
    (cd build/web && ctest --output-on-failure -j"$(nproc)")
    # The leaderboard's test plays in the page against the native server, built as it is now.
    tools/deps.sh test
    [ -f build/release/CMakeCache.txt ] ||
      cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build/release -j"$(nproc)" --target tiledrift-server
    install_driver
    # Every wait in the tests has its own limit; these stop anything they missed: three minutes
    # a test (where this Node has the option), half an hour in all.
    limit=()
    node --help | grep -q -- --test-timeout && limit=(--test-timeout=180000)
    timeout --kill-after=30 1800 node --test "${limit[@]}" --test-reporter=spec tests/web/*.test.mjs
    ;;
  measure)
    install_driver
    node tests/web/measure.mjs --runs "$runs"
    ;;
  trace)
    install_driver
    node tests/web/trace.mjs
    ;;
  sizes)
    cmake --build build/web -j"$(nproc)" --target tiledrift-web-names
    node tools/wasm-sizes.mjs build/web/names/index.wasm "${sizes_options[@]}"
    ;;
  serve)
    echo "Tiledrift is at http://127.0.0.1:$port/  (Ctrl+C stops it)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
    ;;
esac
