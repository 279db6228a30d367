#!/usr/bin/env bash
# Makes the browser build's fonts and icons, committed under app/web/ so that a build needs none
# of these tools (Debian: python3-fonttools python3-brotli python3-pil):
#   fonts/*.woff2   the two DejaVu faces cut down to the characters the game can show
#   icons/*.png     the home-screen icons, from the blue tile and the title
# The browser's copies of the pictures and sounds (WebP, Opus, AAC) are made by the build itself
# (app/web/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."
web=app/web
mkdir -p $web/fonts $web/icons

# Latin-1 and a few typographic marks: every text of the designer data and any score.
chars="U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026"
for face in DejaVuSans DejaVuSans-Bold; do
  /usr/bin/python3 -m fontTools.subset assets/fonts/$face.ttf --unicodes="$chars" \
    --flavor=woff2 --layout-features=kern --no-hinting --desubroutinize \
    --output-file=$web/fonts/$face.woff2
done

/usr/bin/python3 tools/assets/make_web_icons.py
