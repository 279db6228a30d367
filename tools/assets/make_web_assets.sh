#!/usr/bin/env bash
# Makes the browser build's copies of the shipped assets, committed under app/web/ so that a
# build needs none of these tools (Debian: python3-fonttools python3-brotli ffmpeg webp python3-pil):
#   fonts/*.woff2   the two DejaVu faces cut down to the characters the game can show
#   sounds/*.opus   every sound in Ogg Opus: a third of the Vorbis originals' size
#   sounds/*.m4a    and in AAC, for browsers that decode no Ogg (older Safari)
#   sprites/*.webp  every picture as WebP (lossy, alpha kept), less than half the PNG's size
#   icons/*.png     the home-screen icons, from the blue tile and the title
set -euo pipefail
cd "$(dirname "$0")/../.."
web=app/web
mkdir -p $web/fonts $web/sounds $web/sprites $web/icons

# Latin-1 and a few typographic marks: every text of the designer data and any score.
chars="U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026"
for face in DejaVuSans DejaVuSans-Bold; do
  /usr/bin/python3 -m fontTools.subset assets/fonts/$face.ttf --unicodes="$chars" \
    --flavor=woff2 --layout-features=kern --no-hinting --desubroutinize \
    --output-file=$web/fonts/$face.woff2
done

for ogg in assets/sounds/*.ogg; do
  name=$(basename "$ogg" .ogg)
  # Mono like the originals; -map_metadata -1 and -fflags +bitexact keep the files the same
  # from one run to the next.
  ffmpeg -loglevel error -y -i "$ogg" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -ac 1 -c:a aac -b:a 64k -movflags +faststart "$web/sounds/$name.m4a"
  # The music is the longest by far: it gets the lowest rate that still sounds clean.
  rate=32k
  [ "$name" = music_loop ] && rate=20k
  ffmpeg -loglevel error -y -i "$ogg" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -ac 1 -c:a libopus -b:a $rate "$web/sounds/$name.opus"
done

for png in assets/sprites/*.png; do
  cwebp -quiet -q 90 -alpha_q 90 -m 6 "$png" -o "$web/sprites/$(basename "$png" .png).webp"
done

/usr/bin/python3 tools/assets/make_web_icons.py
