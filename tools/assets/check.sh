#!/usr/bin/env bash
# Checks that the committed pictures and sounds are what their scripts here make: runs
# make_sprites.py and make_sounds.py on a scratch copy of assets/ and names every file that
# comes out different, missing or extra. (Needs rsvg-convert, sox with Ogg Vorbis and DejaVu
# Sans: tools/deps.sh test installs them.)
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools"
cp -r tools/assets "$scratch/tools/"
cp -r assets "$scratch/"
rm -rf "$scratch/assets/sprites" "$scratch/assets/sounds"
python3 "$scratch/tools/assets/make_sprites.py" >/dev/null
python3 "$scratch/tools/assets/make_sounds.py" >/dev/null

differ=0
for f in $( (cd assets && ls sprites/* sounds/*; cd "$scratch/assets" && ls sprites/* sounds/*) |
            sort -u) sprites.json sounds.json; do
  if [ ! -e "assets/$f" ]; then
    echo "assets/$f: made by tools/assets/ but not committed"
  elif [ ! -e "$scratch/assets/$f" ]; then
    echo "assets/$f: committed but tools/assets/ does not make it"
  elif ! cmp -s "assets/$f" "$scratch/assets/$f"; then
    echo "assets/$f: differs from what tools/assets/ makes"
  else
    continue
  fi
  differ=1
done
if [ $differ -ne 0 ]; then
  echo "Run tools/assets/make_all.sh and commit the result, or mend the script that makes it."
  exit 1
fi
echo "The committed pictures and sounds are what tools/assets/ makes."
