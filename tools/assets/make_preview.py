#!/usr/bin/env python3
"""Builds tools/assets/preview_tiles.png: the tile sprites multiplied by the
colours the game tints them with, on the cream panel and on the blue bar,
so a person can judge at a glance whether the kinds are easy to tell apart.

Run after make_sprites.py:  python3 tools/assets/make_preview.py
"""
import os
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SPRITES = os.path.join(ROOT, "assets", "sprites")
OUT = os.path.join(ROOT, "tools", "assets", "preview_tiles.png")

# Same tint table as the game uses (RGB multiply).
TINTS = [
    ("tile_blue", (58, 160, 236)),
    ("tile_orange", (250, 150, 40)),
    ("tile_pink", (240, 90, 160)),
    ("tile_yellow", (250, 215, 50)),
    ("tile_black", (60, 70, 90)),
    ("tile_time", (255, 255, 255)),
    ("tile_score", (255, 255, 255)),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tinted = []
        for name, (r, g, b) in TINTS:
            out = os.path.join(tmp, name + ".png")
            # -evaluate multiply per channel is exactly sprite_rgb * tint / 255.
            subprocess.run(["convert", os.path.join(SPRITES, name + ".png"),
                            "-channel", "R", "-evaluate", "multiply", "%.6f" % (r / 255.0),
                            "-channel", "G", "-evaluate", "multiply", "%.6f" % (g / 255.0),
                            "-channel", "B", "-evaluate", "multiply", "%.6f" % (b / 255.0),
                            "+channel", "-resize", "144x144", out], check=True)
            tinted.append(out)
        rows = []
        for i, bg in enumerate(("#fff6e6", "#2b7fd9")):
            row = os.path.join(tmp, "row%d.png" % i)
            subprocess.run(["montage", "-background", bg] + tinted +
                           ["-tile", "%dx1" % len(tinted), "-geometry", "+6+10", row], check=True)
            rows.append(row)
        subprocess.run(["convert"] + rows + ["-append", "-strip", "-colors", "255", "PNG8:" + OUT], check=True)


if __name__ == "__main__":
    main()
