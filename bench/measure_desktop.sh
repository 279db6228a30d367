#!/usr/bin/env bash
# Measures the desktop game as a player meets it, under Xvfb (no GPU). From one start each:
#   - time from start to the window being mapped (seen by an X client that waits for the
#     server's MapNotify, so nothing polls while the game starts), to the first presented frame
#     (as the game reports it) and to the first fully painted frame (80% of the colours of a
#     frame grabbed 3 s in);
#   - peak resident memory (VmHWM) over the whole run: start, menu and round;
#   - CPU while the menu is at rest (4 s to 14 s), and while a round runs at the 30 fps cap
#     (10 s, a tap on a tile every 2 s), of all the game's threads, to the nanosecond;
#   - frames run and frames presented per second while the menu is at rest (the game skips
#     unchanged frames, and sleeps while nothing moves).
# Both renderers are measured, in alternation: SDL's software renderer (the default) and
# SDL's default accelerated renderer (Mesa's OpenGL, in software here). One warm-up run, then
# RUNS runs each; medians with min and max.
#
#   bench/measure_desktop.sh [--runs N] [--binary PATH]... [--data DIR]
#                            [--renderers "software accelerated"]
#
# Without --binary it builds the game as tools/play.sh does, in build/play, and measures that.
# Given several (--binary OLD --binary NEW), it measures them in alternation too, to compare
# them under the same conditions; their columns are numbered in that order.
# Installs Xvfb, xdotool, xev, ImageMagick and bc when missing (tools/deps.sh perf).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
binaries=()
renderers="software accelerated"
data=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --binary) binaries+=("$2"); shift 2 ;;
    --renderers) renderers=$2; shift 2 ;;
    --data) data=(--data "$2"); shift 2 ;;
    *) echo "usage: $0 [--runs N] [--binary PATH] [--data DIR] [--renderers LIST]" >&2; exit 2 ;;
  esac
done
tools/deps.sh perf
for tool in Xvfb xdotool xev stdbuf import identify bc; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (tools/deps.sh perf)" >&2; exit 1; }
done
if [ ${#binaries[@]} -eq 0 ]; then
  cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTILEDRIFT_BENCH=OFF \
    >/dev/null
  cmake --build build/play -j"$(nproc)" --target tiledrift >/dev/null
  binaries=(build/play/tiledrift)
fi
for binary in "${binaries[@]}"; do
  [ -x "$binary" ] || { echo "$0: $binary is not an executable" >&2; exit 1; }
done
# What is measured, in alternation: each renderer of each binary.
columns=()
for r in $renderers; do
  for i in "${!binaries[@]}"; do
    if [ ${#binaries[@]} -gt 1 ]; then columns+=("$r#$((i + 1))"); else columns+=("$r"); fi
  done
done
binary_of() { local i=${1##*#}; [ "$i" = "$1" ] && i=1; echo "${binaries[$((i - 1))]}"; }

work=$(mktemp -d)
xvfb=""
game=""
xev=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$xev" ] && kill "$xev" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number that nothing uses (no server's lock file, no socket, not even an abstract
# one); the lock the server then makes must name this very server. When another server takes
# the number first, this one exits and the next number is tried.
free_display() {
  [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ] &&
    ! grep -q "/tmp/.X11-unix/X$1\$" /proc/net/unix
}
number=""
for n in $(seq 90 250); do
  free_display "$n" || continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    kill -0 "$xvfb" 2>/dev/null || break
    if [ -e "/tmp/.X$n-lock" ] && [ "$(tr -dc 0-9 <"/tmp/.X$n-lock")" = "$xvfb" ] &&
      DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; then
      number=$n
      break
    fi
    sleep 0.05
  done
  [ -n "$number" ] && break
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [ -z "$number" ]; then
  echo "$0: Xvfb did not start on a free display:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number SDL_AUDIODRIVER=dummy
echo "measuring on display $DISPLAY (Xvfb $xvfb): ${binaries[*]}; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# The game's visible window (the accelerated renderer may replace the first one it maps).
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -1; }
# Unique colours of the window now; 0 when it cannot be grabbed.
colours_of() {
  local wid
  wid=$(window_of "$1")
  [ -n "$wid" ] || { echo 0; return; }
  timeout 10 import -silent -window "$wid" png:- 2>/dev/null | identify -format %k - 2>/dev/null || echo 0
}
# CPU time of every thread of a process, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
threads_of() { ls /proc/"$1"/task | sort | tr '\n' ' '; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Percent of a core over a stretch: cpu_ns before and after, and its length in ms.
percent() { echo "($2 - $1) / 10000 / $3" | bc -l; }

# The board's tiles as fractions of the window, which keeps the game's shape: tile (x, y) of
# the 6 x 8 board, y = 0 the bottom row, sits at 127.5 + 165 x, 1537.5 - 165 y of 1080 x 1920
# during a round.
tap_tile() {
  local wid=$1 w=$2 h=$3 x=$4 y=$5
  xdotool mousemove --window "$wid" "$(echo "$w * (127.5 + 165 * $x) / 1080 / 1" | bc)" \
    "$(echo "$h * (1537.5 - 165 * $y) / 1920 / 1" | bc)" click 1
}
taps=("1 1" "4 6" "2 3" "5 0" "0 5")

# One run: prints "map first painted hwm idle round idle_frames idle_fps colours" (ms ms ms
# KiB %core %core /s /s count).
measure() {
  local renderer=$1 reference=$2 t0 wid map first painted=NA hwm idle round idle_frames idle_fps
  local prefs="$work/prefs-$RANDOM" since
  mkdir -p "$prefs"
  : >"$work/maps"
  rm -f "$work/xev.fifo"
  mkfifo "$work/xev.fifo"
  # Waits in the X server for windows being mapped, and writes when each one was.
  stdbuf -oL xev -root -event substructure >"$work/xev.fifo" 2>/dev/null &
  xev=$!
  while IFS= read -r line; do
    case $line in MapNotify*) date +%s%N >>"$work/maps" ;; esac
  done <"$work/xev.fifo" &
  local reader=$!
  sleep 0.3
  t0=$(date +%s%N)
  XDG_DATA_HOME=$prefs "$binary" "${data[@]}" --seed 1 --renderer "$renderer" --stats \
    2>"$work/log" &
  game=$!
  # Nothing runs beside the game while it starts.
  sleep 0.6
  local mapped
  mapped=$(head -1 "$work/maps")
  map=$([ -n "$mapped" ] && echo $(( (mapped - t0) / 1000000 )) || echo NA)
  local presented
  presented=$(sed -n 's/.*first frame presented at \([0-9]*\) us.*/\1/p' "$work/log")
  first=$([ -n "$presented" ] && echo $(( presented / 1000 - t0 / 1000000 )) || echo NA)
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
  local a b ta tb ids
  a=$(cpu_ns "$game"); ta=$(now_ms); ids=$(threads_of "$game")
  sleep_until 14000
  b=$(cpu_ns "$game"); tb=$(now_ms)
  [ "$ids" = "$(threads_of "$game")" ] || echo "warning: threads came or went at rest" >&2
  idle=$(percent "$a" "$b" $(( tb - ta )))
  # Start a round, let the transition end, then measure it running, with taps.
  local geometry w h
  wid=$(window_of "$game")
  geometry=$(xdotool getwindowgeometry --shell "$wid")
  w=$(echo "$geometry" | awk -F= '/WIDTH/ {print $2}')
  h=$(echo "$geometry" | awk -F= '/HEIGHT/ {print $2}')
  xdotool mousemove --window "$wid" "$(echo "$w * 0.5 / 1" | bc)" "$(echo "$h * 0.716 / 1" | bc)" click 1
  sleep 2
  a=$(cpu_ns "$game"); ta=$(now_ms); ids=$(threads_of "$game")
  for tap in "${taps[@]}"; do
    # shellcheck disable=SC2086
    tap_tile "$wid" "$w" "$h" $tap
    sleep 2
  done
  b=$(cpu_ns "$game"); tb=$(now_ms)
  [ "$ids" = "$(threads_of "$game")" ] || echo "warning: threads came or went in the round" >&2
  round=$(percent "$a" "$b" $(( tb - ta )))
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
  timeout 10 import -silent -window "$wid" "$work/round-$renderer.png" 2>/dev/null || true
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=""
  kill "$xev" 2>/dev/null || true
  wait "$xev" "$reader" 2>/dev/null || true
  xev=""
  # The stats line covering 5 s to 10 s: the menu at rest.
  since=$(sed -n 's/^tiledrift: frames \([0-9.]*\)\/s, presented \([0-9.]*\)\/s.*/\1 \2/p' "$work/log" | sed -n 2p)
  idle_frames=$(echo "$since" | awk '{print $1}')
  idle_fps=$(echo "$since" | awk '{print $2}')
  echo "$map $first $painted $hwm $idle $round ${idle_frames:-NA} ${idle_fps:-NA} $colours_at_3s"
}

stats() { # median min max of the numbers on stdin
  sort -g | awk '{v[NR] = $1} END {if (NR == 0) {print "NA"; exit}
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%.2f [%.2f-%.2f]\n", m, v[1], v[NR]}'
}

declare -A reference
for c in "${columns[@]}"; do
  # Warm-up: fills the caches and finds how many colours a fully painted frame has.
  binary=$(binary_of "$c")
  result=$(measure "${c%%#*}" 0)
  reference[$c]=$(echo "$result" | awk '{print $9}')
  echo "warm-up ($c): $result" >&2
done
for i in $(seq "$runs"); do
  for c in "${columns[@]}"; do
    binary=$(binary_of "$c")
    result=$(measure "${c%%#*}" "${reference[$c]}")
    echo "run $i ($c): $result" >&2
    echo "$c $result" >>"$work/results"
  done
done

printf '\n%-30s' "figure (median [min-max])"
for r in "${columns[@]}"; do printf '%-26s' "$r"; done
printf 'aim\n'
column_of() { awk -v r="$1" -v c="$2" '$1 == r && $c != "NA" {print $c}' "$work/results" | stats; }
# Columns of the results: renderer, then the fields measure prints.
# name:column:aim (the most a figure may be; none for no aim)
for row in "window mapped (ms):2:" "first frame presented (ms):3:35" "fully painted (ms):4:" \
           "peak memory VmHWM (MiB):5:26" "CPU, menu at rest (% core):6:0.1" \
           "CPU, round with taps (% core):7:1.5" "frames run at rest (/s):8:" \
           "frames drawn at rest (/s):9:"; do
  name=${row%%:*}
  rest=${row#*:}
  col=${rest%%:*}
  aim=${rest#*:}
  printf '%-30s' "$name"
  for r in "${columns[@]}"; do
    if [ "$col" = 5 ]; then
      value=$(awk -v r="$r" '$1 == r {print $5 / 1024}' "$work/results" | stats)
    else
      value=$(column_of "$r" "$col")
    fi
    printf '%-26s' "$value"
  done
  # Met when the median of every column is within it.
  if [ -n "$aim" ]; then
    verdict=met
    for r in "${columns[@]}"; do
      if [ "$col" = 5 ]; then
        m=$(awk -v r="$r" '$1 == r {print $5 / 1024}' "$work/results" | stats | cut -d' ' -f1)
      else
        m=$(column_of "$r" "$col" | cut -d' ' -f1)
      fi
      if [ "$m" = NA ] || [ "$(echo "$m <= $aim" | bc -l)" != 1 ]; then verdict="missed ($r)"; fi
    done
    printf '<= %s: %s' "$aim" "$verdict"
  fi
  printf '\n'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

