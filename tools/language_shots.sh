#!/usr/bin/env bash
# Redraws docs/languages.png: the menu and the continue popup (with a video to offer) in four
# languages side by side, drawn offscreen by the game in each catalogue.
#   tools/language_shots.sh [build folder]     (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
game=$build/tiledrift
[ -x "$game" ] || { echo "$0: no $game (build the game first)" >&2; exit 1; }
command -v montage >/dev/null || tools/deps.sh perf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '2.5 click PlayButton\n' >"$work/popup.script"
languages=(en de ru ja)
args=()
for language in "${languages[@]}"; do
  "$game" --language "$language" --seed 3 --screenshot "$work/menu-$language.png" --at 2.4
  "$game" --language "$language" --seed 3 --test-ads --pref HasCollected=1 \
    --screenshot "$work/popup-$language.png" --at 35 --script "$work/popup.script"
  args+=(-label "$language: menu" "$work/menu-$language.png")
done
for language in "${languages[@]}"; do
  args+=(-label "$language: popup" "$work/popup-$language.png")
done
montage -font DejaVu-Sans -pointsize 34 -background '#202030' -fill white "${args[@]}" \
  -tile "${#languages[@]}x2" -geometry 540x960+12+12 -depth 8 "$work/all.png"
convert "$work/all.png" -resize 50% -depth 8 docs/languages.png
echo "wrote docs/languages.png"
