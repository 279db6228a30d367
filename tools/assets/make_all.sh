#!/bin/sh
# Regenerates every committed asset. Output is deterministic (sox runs with
# -R), so a clean re-run should leave `git status` unchanged.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

python3 "$here/make_sprites.py"
python3 "$here/make_preview.py"
python3 "$here/make_sounds.py"
python3 "$here/make_icon.py"

# The UI font is stock DejaVu Sans from the Debian package, kept unmodified
# (its licence forbids shipping modified glyphs under the same name).
mkdir -p "$root/assets/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/assets/fonts/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$root/assets/fonts/"
cp /usr/share/doc/fonts-dejavu-core/copyright "$root/assets/fonts/DejaVu-LICENSE.txt"
