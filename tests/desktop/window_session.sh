#!/usr/bin/env bash
# A player's session with the game in a real window, under Xvfb, driven by xdotool: the menu,
# Play, taps on the board, the keys, a resize and back, the music and link buttons, Ctrl+Q. Made for the
# sanitizer build (tools/test.sh): the session passes when the game quits with status 0 and
# neither AddressSanitizer, LeakSanitizer nor UBSan said anything.
#   tests/desktop/window_session.sh build/sanitize/tiledrift
# Needs Xvfb and xdotool (tools/deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/../.."
game_binary=${1:?usage: tests/desktop/window_session.sh GAME}
[ -x "$game_binary" ] || { echo "$0: $game_binary is not an executable" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "$0: $tool is missing (tools/deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
game=""
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nothing uses; when another server takes it first, the next is tried.
number=""
for n in $(seq 120 250); do
  [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    kill -0 "$xvfb" 2>/dev/null || break
    if DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1 &&
      [ "$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb" ]; then
      number=$n
      break
    fi
    sleep 0.05
  done
  [ -n "$number" ] && break
  kill "$xvfb" 2>/dev/null || true
  xvfb=""
done
[ -n "$number" ] || { echo "$0: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$number SDL_AUDIODRIVER=dummy XDG_DATA_HOME=$work/data
# SDL_Init's D-Bus connection keeps a buffer that libdbus frees only at exit, if ever.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=suppressions=$PWD/tests/desktop/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No opener: a link fails, and the game says so.
mkdir -p "$work/data" "$work/bin"

PATH=$work/bin:/usr/bin:/bin "$game_binary" --window 540x960 --seed 1 \
  --record "$work/session.recording" >"$work/game.log" 2>&1 &
game=$!
fail() {
  echo "window session: $1" >&2
  sed 's/^/  | /' "$work/game.log" >&2
  exit 1
}
# The sanitizer build starts slowly: up to a minute for the window.
window=""
for _ in $(seq 600); do
  kill -0 "$game" 2>/dev/null || fail "the game ended before its window showed"
  window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window within a minute"

# Points of the 1080 x 1920 screen, in the 540 x 960 window.
at() { xdotool mousemove --window "$window" $(( $1 / 2 )) $(( $2 / 2 )) click 1; }
sleep 4                        # the menu slides in
at 540 1686                    # the social button: no opener here
sleep 1
at 540 1376                    # Play
sleep 3
for tile in "1 1" "4 6" "2 3" "5 0" "0 5" "3 3"; do
  read -r x y <<<"$tile"
  at $(( 255 + 330 * x / 2 )) $(( 3075 / 2 - 165 * y ))
  sleep 0.7
done
# The keys: the board's cursor shows, moves and taps; P pauses and Esc goes on.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
for key in Up Right Return p Escape; do
  xdotool key "$key"
  sleep 0.3
done
xdotool windowsize "$window" 360 640
sleep 1
xdotool windowsize "$window" 540 960
sleep 1
kill -0 "$game" 2>/dev/null || fail "the game ended during the session"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key ctrl+q

status=""
for _ in $(seq 600); do
  if ! kill -0 "$game" 2>/dev/null; then
    wait "$game" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not quit within a minute of Ctrl+Q"
game=""
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/game.log"; then
  fail "a sanitizer found a fault"
fi
[ "$status" = 0 ] || fail "the game quit with status $status"
grep -q 'Cannot open https://' "$work/game.log" || fail "the failed link was not reported"
presses=$(grep -c '^press ' "$work/session.recording" || true)
# (A slow start may take the first one before the menu is there.)
[ "$presses" -ge 6 ] || fail "the recording holds $presses presses of the session's 8"
keys=$(grep -c '^key ' "$work/session.recording" || true)
[ "$keys" -ge 5 ] || fail "the recording holds $keys keys of the session's 5"
echo "window session: the game ran, played and quit cleanly"
