#!/usr/bin/env python3
"""Draws the application icon from the game's own tiles: four kinds on a deep blue.

Run from anywhere:  python3 tools/assets/make_icon.py
Writes dist/icons/tiledrift.svg (the scalable icon) and dist/icons/tiledrift-<N>.png for the
hicolor sizes, rasterised with rsvg-convert. The tiles take the colours of assets/kinds.json.
"""
import json
import os
import subprocess

import make_sprites as art

ROOT = art.ROOT
OUT_DIR = os.path.join(ROOT, "dist", "icons")
SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

# Which tile kinds show, clockwise from the top left.
KINDS = [("Blue", "tile_blue"), ("Pink", "tile_pink"), ("Orange", "tile_orange"),
         ("Yellow", "tile_yellow")]


def tint(colour, grey):
    """The game multiplies a grey sprite by its kind's colour; so does the icon."""
    return art.hexc([c * grey / 255.0 for c in colour])


def tile(x, y, scale, colour, shape, n):
    """One tile of the game drawn in its kind's colour, its 256-unit box at (x, y)."""
    face = art.vgrad("face%d" % n, [(0, tint(colour, 255), 1), (1, tint(colour, 226), 1)])
    sym = art.vgrad("sym%d" % n, [(0, tint(colour, 162), 1), (1, tint(colour, 124), 1)])
    rim = shape.format(fill="#ffffff", extra='stroke="#ffffff" stroke-width="18" '
                       'stroke-linejoin="round"')
    body = shape.format(fill="url(#sym%d)" % n, extra='stroke="url(#sym%d)" stroke-width="16" '
                        'stroke-linejoin="round"' % n)
    g = ('<g transform="translate(%g %g) scale(%g)">' % (x, y, scale)
         + '<rect x="8" y="16" width="240" height="232" rx="40" fill="%s"/>' % tint(colour, 180)
         + '<rect x="8" y="8" width="240" height="232" rx="40" fill="url(#face%d)"/>' % n
         + '<rect x="22" y="16" width="212" height="92" rx="32" fill="#ffffff" opacity="0.35"/>'
         + '<g transform="translate(0,4)">%s</g>%s</g>' % (rim, body))
    return face + sym, g


def icon():
    with open(os.path.join(ROOT, "assets", "kinds.json")) as f:
        kinds = json.load(f)
    defs = art.vgrad("bg", [(0, "#1f5fae", 1), (1, "#163f78", 1)])
    body = '<rect x="8" y="8" width="240" height="240" rx="44" fill="url(#bg)"/>'
    spots = [(20, 20), (130, 20), (130, 130), (20, 130)]
    for n, ((kind, sprite), (x, y)) in enumerate(zip(KINDS, spots)):
        d, g = tile(x, y, 106 / 256.0, kinds[kind]["color"][:3], art.SHAPES[sprite], n)
        defs += d
        body += g
    return art.svg(256, 256, body, defs)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    scalable = os.path.join(OUT_DIR, "tiledrift.svg")
    with open(scalable, "w") as f:
        f.write(icon() + "\n")
    for size in SIZES:
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o",
                        os.path.join(OUT_DIR, "tiledrift-%d.png" % size), scalable], check=True)


if __name__ == "__main__":
    main()
