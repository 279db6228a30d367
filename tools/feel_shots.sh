#!/usr/bin/env bash
# Redraws docs/feel.png: offscreen pictures of the game's answers to the player at fixed game
# times (a collect, a miss, power-ups, a button press, the first-round hint, the round-over
# popup where no video can be shown), side by side. The power-up picture plays a copy of the
# data in which every other new tile is a power-up, so that the picture need not wait for luck.
#   tools/feel_shots.sh [build folder]     (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
game=$build/tiledrift
[ -x "$game" ] || { echo "$0: no $game (build the game first)" >&2; exit 1; }
command -v montage >/dev/null || tools/deps.sh perf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '2 click PlayButton\n4 tap 2 2\n6 tap 5 7\n' >"$work/round.script"
printf '2 click PlayButton\n6 tap 5 7\n7 tap 1 7\n' >"$work/power.script"
printf '2.5 click MusicButton\n' >"$work/button.script"
cp -r assets "$work/power-data"
sed -i -e 's/"ChanceOfPowerUp": [0-9]*/"ChanceOfPowerUp": 2/' \
  -e 's/"TimeWhenPowerupsCanSpawn": [0-9.]*/"TimeWhenPowerupsCanSpawn": 30/' \
  "$work/power-data/settings.json"

shot() { # name, game time, script, data, more options
  "$game" --data "$4" --seed 3 --screenshot "$work/$1.png" --at "$2" --script "$3" "${@:5}"
}
shot collect 6.07 "$work/round.script" assets --pref HasCollected=1
shot miss 4.10 "$work/round.script" assets --pref HasCollected=1
shot power 7.10 "$work/power.script" "$work/power-data" --pref HasCollected=1
shot button 2.54 "$work/button.script" assets
shot hint 3.80 "$work/round.script" assets
shot over 31.2 "$work/round.script" assets

montage -font DejaVu-Sans -pointsize 34 -background '#202030' -fill white \
  -label 'collect, 6.07 s' "$work/collect.png" -label 'miss, 4.10 s' "$work/miss.png" \
  -label 'power-ups, 7.10 s' "$work/power.png" -label 'button press, 2.54 s' "$work/button.png" \
  -label 'first round, 3.80 s' "$work/hint.png" -label 'no video: round over' "$work/over.png" \
  -tile 6x1 -geometry 540x960+12+12 -depth 8 "$work/all.png"
convert "$work/all.png" -resize 60% -depth 8 docs/feel.png
echo "wrote docs/feel.png"
