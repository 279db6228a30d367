#!/usr/bin/env bash
# Measures the desktop game as a player meets it, under Xvfb (no GPU):
#   - time from start to the window being mapped, to the first presented frame, and to the
#     first fully painted frame (80% of the colours of a frame grabbed 3 s in);
#   - peak resident memory (VmHWM) 5 s in;
#   - CPU while the menu is at rest, and while a round runs at the 30 fps cap (10 s each);
#   - frames presented per second while the menu is at rest (the game skips unchanged frames).
# Both renderers are measured, in alternation: SDL's software renderer (the default) and
# SDL's default accelerated renderer (Mesa's OpenGL, in software here). One warm-up run, then
# RUNS runs each; medians with min and max.
#
#   bench/measure_desktop.sh [--runs N] [--binary PATH] [--data DIR]
#                            [--renderers "software accelerated"]
#
# Needs Xvfb, xdotool and ImageMagick (import, identify); tools/deps.sh perf installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
binary=build/release/tiledrift
renderers="software accelerated"
data=()
# Where the menu's play control sits, as fractions of the window (the game fills it exactly,
# as the window keeps the game's shape).
play_x=${PLAY_X:-0.5}
play_y=${PLAY_Y:-0.716}
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --renderers) renderers=$2; shift 2 ;;
    --data) data=(--data "$2"); shift 2 ;;
    *) echo "usage: $0 [--runs N] [--binary PATH] [--data DIR] [--renderers LIST]" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (tools/deps.sh perf)" >&2; exit 1; }
done
if [ ! -x "$binary" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j4 --target tiledrift
fi

work=$(mktemp -d)
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display SDL_AUDIODRIVER=dummy
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

# The game's visible window (the accelerated renderer may replace the first one it maps).
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -1; }
# Unique colours of the window now; 0 when it cannot be grabbed.
colours_of() {
  local wid
  wid=$(window_of "$1")
  [ -n "$wid" ] || { echo 0; return; }
  timeout 10 import -silent -window "$wid" png:- 2>/dev/null | identify -format %k - 2>/dev/null || echo 0
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# The first presented frame, as the game reports it, from a start that nothing watches:
# polling for the window competes with the game for the CPU and the X server.
first_frame() {
  local renderer=$1 t0 presented
  local prefs="$work/prefs-$RANDOM"
  mkdir -p "$prefs"
  t0=$(date +%s%N)
  XDG_DATA_HOME=$prefs "$binary" "${data[@]}" --renderer "$renderer" --stats 2>"$work/quiet" &
  game=$!
  sleep 1.5
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=""
  presented=$(sed -n 's/.*first frame presented at \([0-9]*\) us.*/\1/p' "$work/quiet")
  echo $(( presented / 1000 - t0 / 1000000 ))
}

# One run: prints "map first painted hwm idle round idle_fps colours" (ms ms ms KiB %core
# %core fps count).
measure() {
  local renderer=$1 reference=$2 t0 wid map first painted=NA hwm idle round idle_fps
  local prefs="$work/prefs-$RANDOM"
  mkdir -p "$prefs"
  first=$(first_frame "$renderer")
  sleep 1
  t0=$(date +%s%N)
  XDG_DATA_HOME=$prefs "$binary" "${data[@]}" --renderer "$renderer" --stats 2>"$work/log" &
  game=$!
  until wid=$(window_of "$game") && [ -n "$wid" ]; do
    sleep 0.002
  done
  map=$(( ($(date +%s%N) - t0) / 1000000 ))
  if [ "$reference" -gt 0 ]; then
    while [ $(( ($(date +%s%N) - t0) / 1000000 )) -lt 3000 ]; do
      local colours
      colours=$(colours_of "$game")
      if [ "${colours:-0}" -ge $(( reference * 8 / 10 )) ]; then
        painted=$(( ($(date +%s%N) - t0) / 1000000 ))
        break
      fi
    done
  fi
  sleep_until() { local left=$(( $1 - ($(date +%s%N) - t0) / 1000000 )); [ $left -gt 0 ] && sleep "$(echo "$left / 1000" | bc -l)"; true; }
  sleep_until 3000
  local colours_at_3s
  colours_at_3s=$(colours_of "$game")
  sleep_until 4000
  local a b
  a=$(ticks "$game")
  sleep_until 5000
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
  sleep_until 14000
  b=$(ticks "$game")
  idle=$(echo "($b - $a) * 100 / $hz / 10" | bc -l)
  # Start a round, let the transition end, then measure it running.
  local geometry w h
  wid=$(window_of "$game")
  geometry=$(xdotool getwindowgeometry --shell "$wid")
  w=$(echo "$geometry" | awk -F= '/WIDTH/ {print $2}')
  h=$(echo "$geometry" | awk -F= '/HEIGHT/ {print $2}')
  xdotool mousemove --window "$wid" "$(echo "$w * $play_x / 1" | bc)" "$(echo "$h * $play_y / 1" | bc)" click 1
  sleep 2
  a=$(ticks "$game")
  sleep 10
  b=$(ticks "$game")
  round=$(echo "($b - $a) * 100 / $hz / 10" | bc -l)
  timeout 10 import -silent -window "$wid" "$work/round-$renderer.png" 2>/dev/null || true
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=""
  # The stats line covering 5 s to 10 s: the menu at rest.
  idle_fps=$(sed -n 's/^tiledrift: frames [0-9.]*\/s, presented \([0-9.]*\)\/s.*/\1/p' "$work/log" | sed -n 2p)
  echo "$map $first $painted $hwm $idle $round ${idle_fps:-NA} $colours_at_3s"
}

stats() { # median min max of the numbers on stdin
  sort -g | awk '{v[NR] = $1} END {if (NR == 0) {print "NA"; exit}
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%.1f [%.1f-%.1f]\n", m, v[1], v[NR]}'
}

declare -A reference
for r in $renderers; do
  # Warm-up: fills the caches and finds how many colours a fully painted frame has.
  result=$(measure "$r" 0)
  reference[$r]=$(echo "$result" | awk '{print $8}')
  echo "warm-up ($r): $result" >&2
done
for i in $(seq "$runs"); do
  for r in $renderers; do
    result=$(measure "$r" "${reference[$r]}")
    echo "run $i ($r): $result" >&2
    echo "$r $result" >>"$work/results"
  done
done

printf '\n%-28s' "figure (median [min-max])"
for r in $renderers; do printf '%-26s' "$r"; done
printf '\n'
column_of() { awk -v r="$1" -v c="$2" '$1 == r && $c != "NA" {print $c}' "$work/results" | stats; }
# Columns of the results: renderer, then the fields measure prints.
for row in "window mapped (ms):2" "first frame presented (ms):3" "fully painted (ms):4" \
           "peak memory VmHWM (MiB):5" "CPU, menu at rest (% core):6" "CPU, round running (% core):7" \
           "frames drawn at rest (/s):8"; do
  name=${row%%:*}
  col=${row##*:}
  printf '%-28s' "$name"
  for r in $renderers; do
    if [ "$col" = 5 ]; then
      value=$(awk -v r="$r" '$1 == r {print $5 / 1024}' "$work/results" | stats)
    else
      value=$(column_of "$r" "$col")
    fi
    printf '%-26s' "$value"
  done
  printf '\n'
done
