#!/usr/bin/env python3
"""Draws every Tiledrift sprite as SVG and rasterises it with rsvg-convert.

Run from anywhere:  python3 tools/assets/make_sprites.py
Writes assets/sprites/*.png and assets/sprites.json.
"""
import json
import math
import os
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "assets", "sprites")
FONT = "DejaVu Sans"


# ---------------------------------------------------------------- helpers

def rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def hexc(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def mix(a, b, t):
    a, b = rgb(a), rgb(b)
    return hexc([a[i] + (b[i] - a[i]) * t for i in range(3)])


def lighter(c, t):
    return mix(c, "#ffffff", t)


def darker(c, t):
    return mix(c, "#000000", t)


def svg(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d"><defs>%s</defs>%s</svg>' % (w, h, w, h, defs, body))


def vgrad(gid, stops):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % st
                for st in stops)
    return '<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">%s</linearGradient>' % (gid, s)


def rgrad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % st
                for st in stops)
    fx = cx if fx is None else fx
    fy = cy if fy is None else fy
    return ('<radialGradient id="%s" cx="%g" cy="%g" r="%g" fx="%g" fy="%g">%s'
            '</radialGradient>' % (gid, cx, cy, r, fx, fy, s))


def shadow_filter(fid, blur, dy, opacity):
    # Soft shadow baked into the sprite so the game needs no blur pass.
    return ('<filter id="%s" x="-20%%" y="-20%%" width="140%%" height="140%%">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%g"/>'
            '<feOffset dy="%g" result="b"/>'
            '<feComponentTransfer><feFuncA type="linear" slope="%g"/></feComponentTransfer>'
            '</filter>' % (fid, blur, dy, opacity))


def star_points(cx, cy, r_out, r_in, n=5, rot=-90.0):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append("%.2f,%.2f" % (cx + r * math.cos(a), cy + r * math.sin(a)))
    return " ".join(pts)


def render(name, w, h, text):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(text)
        tmp = f.name
    try:
        subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o",
                        os.path.join(OUT_DIR, name + ".png"), tmp], check=True)
    finally:
        os.unlink(tmp)


# ---------------------------------------------------------------- tiles
# Tiles are multiplied by the kind's colour at run time, so they are drawn
# in neutral greys: white face = pure tint, grey symbol = darker tint.

TILE = 256
FACE_X, FACE_Y, FACE_W, FACE_H, LIP = 8, 8, 240, 232, 8
TILE_CX, TILE_CY = 128, 122


def tile_base(defs_extra=""):
    defs = (vgrad("face", [(0, "#ffffff", 1), (0.55, "#f6f6f6", 1), (1, "#e2e2e2", 1)])
            + vgrad("gloss", [(0, "#ffffff", 0.95), (1, "#ffffff", 0)])
            + shadow_filter("tsh", 3, 2, 0.35) + defs_extra)
    body = (
        # faint contact shadow keeps the tile edge crisp on a white panel
        '<rect x="%d" y="%d" width="%d" height="%d" rx="40" fill="#000" filter="url(#tsh)"/>'
        % (FACE_X, FACE_Y + 2, FACE_W, FACE_H + LIP - 4)
        # darker lip = bottom edge of the "block"
        + '<rect x="%d" y="%d" width="%d" height="%d" rx="40" fill="#b4b4b4"/>'
        % (FACE_X, FACE_Y + LIP, FACE_W, FACE_H)
        + '<rect x="%d" y="%d" width="%d" height="%d" rx="40" fill="url(#face)"/>'
        % (FACE_X, FACE_Y, FACE_W, FACE_H)
        # top sheen; reads after tinting because the face bottom is greyer
        + '<rect x="22" y="16" width="212" height="92" rx="32" fill="url(#gloss)"/>'
    )
    return defs, body


def symbol_layers(shape, fill_top, fill_bottom, rim="#ffffff"):
    """shape: an SVG element string with {fill} and {extra} placeholders.
    Drawn engraved: a light rim below, the darker body with a gradient on top."""
    defs = vgrad("sym", [(0, fill_top, 1), (1, fill_bottom, 1)])
    body = (
        '<g transform="translate(0,4)">%s</g>' % shape.format(fill=rim, extra='stroke="%s" stroke-width="18" stroke-linejoin="round"' % rim)
        + shape.format(fill="url(#sym)", extra='stroke="url(#sym)" stroke-width="16" stroke-linejoin="round"')
    )
    return defs, body


def tile_sprite(shape, dark=False):
    # The black kind is tinted dark slate; a darker symbol keeps contrast there.
    if dark:
        top, bottom = "#4a4a4a", "#2a2a2a"
    else:
        top, bottom = "#a2a2a2", "#7c7c7c"
    sdefs, sbody = symbol_layers(shape, top, bottom)
    defs, body = tile_base(sdefs)
    return svg(TILE, TILE, body + sbody, defs)


CX, CY = TILE_CX, TILE_CY
SHAPES = {
    "tile_blue": '<circle cx="%d" cy="%d" r="48" fill="{fill}" {extra}/>' % (CX, CY),
    "tile_orange": '<polygon points="%d,%d %d,%d %d,%d %d,%d" fill="{fill}" {extra}/>'
                   % (CX, CY - 58, CX + 50, CY, CX, CY + 58, CX - 50, CY),
    "tile_pink": ('<path d="M128 180 C 90 152, 62 128, 62 98 C 62 74, 80 60, 98 60 '
                  'C 112 60, 123 68, 128 80 C 133 68, 144 60, 158 60 C 176 60, 194 74, '
                  '194 98 C 194 128, 166 152, 128 180 Z" transform="translate(128 122) scale(0.86) translate(-128 -120)" '
                  'fill="{fill}" {extra}/>'),
    "tile_yellow": '<polygon points="%s" fill="{fill}" {extra}/>' % star_points(CX, CY + 5, 62, 27),
    "tile_black": '<polygon points="%d,%d %d,%d %d,%d" fill="{fill}" {extra}/>'
                  % (CX, CY - 50, CX + 53, CY + 42, CX - 53, CY + 42),
}


def glossy_tile(base, base_dark, rim_col):
    """Full-colour power-up tile body (shown untinted)."""
    defs = (vgrad("pface", [(0, lighter(base, 0.25), 1), (1, base_dark, 1)])
            + vgrad("gloss", [(0, "#ffffff", 0.75), (1, "#ffffff", 0.05)])
            + vgrad("rim", [(0, lighter(rim_col, 0.4), 1), (1, darker(rim_col, 0.2), 1)])
            + shadow_filter("tsh", 3, 2, 0.4))
    body = (
        '<rect x="8" y="10" width="240" height="236" rx="40" fill="#000" filter="url(#tsh)"/>'
        + '<rect x="8" y="16" width="240" height="232" rx="40" fill="%s"/>' % darker(base_dark, 0.35)
        + '<rect x="8" y="8" width="240" height="232" rx="40" fill="url(#rim)"/>'
        + '<rect x="18" y="18" width="220" height="212" rx="32" fill="url(#pface)"/>'
        + '<path d="M50 22 H206 A28 28 0 0 1 234 50 V86 C 180 110, 90 110, 22 96 V50 A28 28 0 0 1 50 22 Z" '
          'fill="url(#gloss)"/>'
    )
    return defs, body


def plus_badge(cx, cy, r, col):
    # Round badge with a bold "+", so both power-ups say "bonus" the same way.
    return ('<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="#ffffff" stroke-width="6"/>'
            '<rect x="%g" y="%g" width="%g" height="%g" rx="4" fill="#ffffff"/>'
            '<rect x="%g" y="%g" width="%g" height="%g" rx="4" fill="#ffffff"/>'
            % (cx, cy, r, col,
               cx - r * 0.55, cy - r * 0.16, r * 1.1, r * 0.32,
               cx - r * 0.16, cy - r * 0.55, r * 0.32, r * 1.1))


def tile_time():
    defs, body = glossy_tile("#3fcf5a", "#15913a", "#f6c23a")
    defs += (rgrad("dial", [(0, "#ffffff", 1), (0.8, "#f4f7f4", 1), (1, "#dfe6df", 1)])
             + vgrad("bezel", [(0, "#ffe27a", 1), (1, "#d99a12", 1)]))
    cx, cy = 116, 126
    ticks = "".join(
        '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#2f4a3a" stroke-width="%d" stroke-linecap="round"/>'
        % (cx + 46 * math.cos(math.radians(a)), cy + 46 * math.sin(math.radians(a)),
           cx + (38 if a % 90 == 0 else 42) * math.cos(math.radians(a)),
           cy + (38 if a % 90 == 0 else 42) * math.sin(math.radians(a)),
           6 if a % 90 == 0 else 4)
        for a in range(0, 360, 30))
    clock = (
        # two bells on top make it read as an alarm clock at small sizes
        '<circle cx="%d" cy="%d" r="17" fill="url(#bezel)" stroke="#a06a00" stroke-width="3"/>' % (cx - 44, cy - 52)
        + '<circle cx="%d" cy="%d" r="17" fill="url(#bezel)" stroke="#a06a00" stroke-width="3"/>' % (cx + 44, cy - 52)
        + '<circle cx="%d" cy="%d" r="66" fill="#0d5a25" opacity="0.35"/>' % (cx, cy + 5)
        + '<circle cx="%d" cy="%d" r="64" fill="url(#bezel)"/>' % (cx, cy)
        + '<circle cx="%d" cy="%d" r="53" fill="url(#dial)"/>' % (cx, cy)
        + ticks
        + '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#2f4a3a" stroke-width="8" stroke-linecap="round"/>' % (cx, cy, cx, cy - 34)
        + '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#e0412f" stroke-width="6" stroke-linecap="round"/>' % (cx, cy, cx + 26, cy + 14)
        + '<circle cx="%d" cy="%d" r="7" fill="#2f4a3a"/>' % (cx, cy)
    )
    body += clock + plus_badge(190, 186, 34, "#f0a81c")
    return svg(TILE, TILE, body, defs)


def tile_score():
    defs, body = glossy_tile("#a45cf0", "#5b1fa8", "#f6c23a")
    defs += vgrad("gold", [(0, "#fff3a0", 1), (0.45, "#ffd23a", 1), (1, "#e59a0c", 1)])
    pts = star_points(118, 130, 84, 38)
    star = (
        '<polygon points="%s" fill="#3a0e70" opacity="0.4" stroke="#3a0e70" stroke-width="10" '
        'stroke-linejoin="round" transform="translate(0,6)"/>' % pts
        + '<polygon points="%s" fill="url(#gold)" stroke="#c77a00" stroke-width="8" stroke-linejoin="round"/>' % pts
        + '<polygon points="%s" fill="#ffffff" opacity="0.45"/>' % star_points(108, 112, 26, 10, 4, 0)
    )
    body += star + plus_badge(190, 186, 34, "#e23d8f")
    return svg(TILE, TILE, body, defs)


# ---------------------------------------------------------------- UI

def blue_bar():
    w, h = 1080, 600
    # Gradient is lightest in the middle band so the bar looks the same
    # whether drawn at the top or flipped at the bottom.
    defs = (vgrad("bg", [(0, "#2b7fd9", 1), (0.5, "#3aa0ec", 1), (1, "#2b7fd9", 1)])
            + '<pattern id="stripes" width="90" height="90" patternUnits="userSpaceOnUse" '
              'patternTransform="rotate(35)"><rect width="40" height="90" fill="#ffffff" opacity="0.07"/></pattern>')
    dots = []
    # A sprinkle of soft dots (fixed, hand-placed-looking layout) adds play.
    for i in range(26):
        x = (i * 379 + 57) % w
        y = (i * 211 + 83) % h
        r = 10 + (i * 7) % 22
        dots.append('<circle cx="%d" cy="%d" r="%d" fill="#ffffff" opacity="%.2f"/>'
                    % (x, y, r, 0.05 + (i % 3) * 0.02))
    body = ('<rect width="%d" height="%d" fill="url(#bg)"/>' % (w, h)
            + '<rect width="%d" height="%d" fill="url(#stripes)"/>' % (w, h)
            + "".join(dots))
    return svg(w, h, body, defs)


def panel(w, h, header=None):
    m = 30  # room for the baked shadow
    pw, ph = w - 2 * m, h - 2 * m - 8
    defs = (shadow_filter("psh", 12, 8, 0.32)
            + vgrad("pface", [(0, "#ffffff", 1), (1, "#fff6e6", 1)])
            + '<clipPath id="pclip"><rect x="%d" y="%d" width="%d" height="%d" rx="60"/></clipPath>'
            % (m, m, pw, ph))
    body = ('<rect x="%d" y="%d" width="%d" height="%d" rx="60" fill="#0b2a55" filter="url(#psh)"/>' % (m, m, pw, ph)
            + '<rect x="%d" y="%d" width="%d" height="%d" rx="60" fill="#e9dcc4"/>' % (m, m + 8, pw, ph)
            + '<rect x="%d" y="%d" width="%d" height="%d" rx="60" fill="url(#pface)"/>' % (m, m, pw, ph))
    # thin inner line gives the panel a finished, printed edge
    body += ('<rect x="%d" y="%d" width="%d" height="%d" rx="52" fill="none" stroke="#f1e4cc" stroke-width="4"/>'
             % (m + 10, m + 10, pw - 20, ph - 20))
    if header:
        hh = header
        defs += vgrad("hdr", [(0, "#b77cff", 1), (1, "#7a3fdc", 1)])
        body += ('<g clip-path="url(#pclip)">'
                 '<rect x="%d" y="%d" width="%d" height="%d" fill="url(#hdr)"/>'
                 '<rect x="%d" y="%d" width="%d" height="6" fill="#5a2aa8" opacity="0.6"/>'
                 '<rect x="%d" y="%d" width="%d" height="%d" rx="30" fill="#ffffff" opacity="0.18"/>'
                 '</g>' % (m, m, pw, hh, m, m + hh, pw, m + 24, m + 14, pw - 48, hh * 0.42))
    return svg(w, h, body, defs)


def bar_back():
    w, h = 860, 56
    return svg(w, h, '<rect x="0" y="0" width="%d" height="%d" rx="28" fill="#0b1f3f" opacity="0.55"/>'
                     '<rect x="3" y="3" width="%d" height="%d" rx="25" fill="none" stroke="#000000" '
                     'stroke-opacity="0.18" stroke-width="3"/>' % (w, h, w - 6, h - 6))


def bar_fill():
    w, h = 850, 44
    # Neutral so the run-time tint decides the colour; sheen on top, shade below.
    defs = vgrad("f", [(0, "#ffffff", 1), (0.5, "#f2f2f2", 1), (1, "#c8c8c8", 1)])
    body = ('<rect x="0" y="0" width="%d" height="%d" rx="22" fill="url(#f)"/>' % (w, h)
            + '<rect x="14" y="5" width="%d" height="12" rx="6" fill="#ffffff"/>' % (w - 28))
    return svg(w, h, body, defs)


def glossy_button(w, h, col, rx, content="", lip=10):
    m = 8
    bw, bh = w - 2 * m, h - 2 * m - lip
    defs = (shadow_filter("bsh", 5, 5, 0.35)
            + vgrad("bface", [(0, lighter(col, 0.28), 1), (1, darker(col, 0.08), 1)])
            + vgrad("bgloss", [(0, "#ffffff", 0.6), (1, "#ffffff", 0.08)]))
    body = ('<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="#000" filter="url(#bsh)"/>' % (m, m, bw, bh + lip, rx)
            + '<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="%s"/>' % (m, m + lip, bw, bh, rx, darker(col, 0.3))
            + '<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="url(#bface)"/>' % (m, m, bw, bh, rx)
            + '<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="url(#bgloss)"/>'
            % (m + 10, m + 6, bw - 20, bh * 0.45, max(4, rx - 10))
            + content)
    return svg(w, h, body, defs)


def play_triangle(cx, cy, s, col="#ffffff", shade=None):
    pts = "%g,%g %g,%g %g,%g" % (cx - s * 0.42, cy - s * 0.5, cx + s * 0.5, cy, cx - s * 0.42, cy + s * 0.5)
    out = ""
    if shade:
        out += ('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round" '
                'transform="translate(0,4)"/>' % (pts, shade, shade, s * 0.16))
    out += ('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
            % (pts, col, col, s * 0.16))
    return out


def button_play():
    w, h = 420, 170
    col = "#45c936"
    return glossy_button(w, h, col, 60, play_triangle(w / 2 + 6, 78, 76, shade=darker(col, 0.35)))


def button_watch():
    w, h = 620, 150
    col = "#ffa21f"
    shade = darker(col, 0.35)
    # Film-frame icon with a play arrow: "watch a clip" without any brand mark.
    cx, cy = 82, 62
    icon = ('<rect x="%d" y="%d" width="88" height="64" rx="12" fill="%s" transform="translate(0,4)"/>' % (cx - 44, cy - 32, shade)
            + '<rect x="%d" y="%d" width="88" height="64" rx="12" fill="#ffffff"/>' % (cx - 44, cy - 32)
            + "".join('<rect x="%d" y="%d" width="10" height="8" rx="2" fill="%s"/>' % (cx - 38 + i * 17, y, col)
                      for i in range(5) for y in (cy - 27, cy + 19))
            + play_triangle(cx + 3, cy, 26, col))
    return glossy_button(w, h, col, 56, icon)


def button_decline():
    w, h = 620, 130
    return glossy_button(w, h, "#a7b0bd", 50, "", lip=8)


def round_button(col, symbol, overlay=""):
    w = h = 170
    cx, cy, r = 85, 80, 74
    defs = (shadow_filter("rsh", 5, 5, 0.35)
            + vgrad("rface", [(0, lighter(col, 0.3), 1), (1, darker(col, 0.08), 1)])
            + vgrad("rgloss", [(0, "#ffffff", 0.65), (1, "#ffffff", 0.05)]))
    body = ('<circle cx="%d" cy="%d" r="%d" fill="#000" filter="url(#rsh)"/>' % (cx, cy + 4, r)
            + '<circle cx="%d" cy="%d" r="%d" fill="%s"/>' % (cx, cy + 7, r, darker(col, 0.32))
            + '<circle cx="%d" cy="%d" r="%d" fill="url(#rface)"/>' % (cx, cy, r)
            + '<ellipse cx="%d" cy="%d" rx="%d" ry="%d" fill="url(#rgloss)"/>' % (cx, cy - 38, r - 20, 30)
            # shade copy under the white symbol keeps it legible on the gloss
            + '<g transform="translate(0,4)" fill="%s" stroke="%s">%s</g>' % (darker(col, 0.35), darker(col, 0.35), symbol)
            + '<g fill="#ffffff" stroke="#ffffff">%s</g>' % symbol
            + overlay)
    return svg(w, h, body, defs)


def note_symbol():
    # Two beamed eighth notes.
    return ('<ellipse cx="62" cy="108" rx="17" ry="13" transform="rotate(-20 62 108)" stroke-width="0"/>'
            '<ellipse cx="112" cy="98" rx="17" ry="13" transform="rotate(-20 112 98)" stroke-width="0"/>'
            '<rect x="71" y="46" width="9" height="62" stroke-width="0"/>'
            '<rect x="121" y="36" width="9" height="62" stroke-width="0"/>'
            '<polygon points="71,46 130,34 130,52 71,64" stroke-width="0"/>')


def music_off_slash(col):
    # A face-coloured gap around the slash separates it from the note.
    return ('<line x1="42" y1="36" x2="130" y2="124" stroke="%s" stroke-width="26" stroke-linecap="round"/>'
            '<line x1="42" y1="36" x2="130" y2="124" stroke="%s" stroke-width="12" stroke-linecap="round"/>'
            '<line x1="42" y1="36" x2="130" y2="124" stroke="#ffffff" stroke-width="12" stroke-linecap="round" '
            'transform="translate(0,-3)"/>' % (col, darker(col, 0.35)))


def icon_leaderboard():
    return ('<rect x="38" y="82" width="30" height="44" rx="5" stroke-width="0"/>'
            '<rect x="70" y="58" width="30" height="68" rx="5" stroke-width="0"/>'
            '<rect x="102" y="94" width="30" height="32" rx="5" stroke-width="0"/>'
            '<polygon points="%s" stroke-width="4" stroke-linejoin="round"/>' % star_points(85, 38, 15, 6.5))


def icon_social():
    # Speech bubble with three dots cut out in the button colour.
    return ('<path d="M52 40 H118 A20 20 0 0 1 138 60 V92 A20 20 0 0 1 118 112 H78 L56 130 L60 112 H52 '
            'A20 20 0 0 1 32 92 V60 A20 20 0 0 1 52 40 Z" stroke-width="0"/>')


def icon_social_dots(col):
    return "".join('<circle cx="%d" cy="76" r="8" fill="%s"/>' % (x, col) for x in (62, 85, 108))


def icon_store():
    return ('<path d="M62 60 V50 A23 23 0 0 1 108 50 V60" fill="none" stroke-width="9" stroke-linecap="round"/>'
            '<path d="M44 60 H126 L132 118 A10 10 0 0 1 122 128 H48 A10 10 0 0 1 38 118 Z" stroke-width="4" '
            'stroke-linejoin="round"/>')


def icon_store_holes(col):
    return ('<circle cx="62" cy="76" r="5" fill="%s"/><circle cx="108" cy="76" r="5" fill="%s"/>' % (col, col))


def icon_rate():
    return '<polygon points="%s" fill="none" stroke-width="12" stroke-linejoin="round"/>' % star_points(85, 84, 50, 22)


def star_sprite():
    w = h = 110
    defs = (vgrad("gold", [(0, "#fff3a0", 1), (0.45, "#ffd23a", 1), (1, "#e8960a", 1)])
            + shadow_filter("ssh", 2.5, 3, 0.35))
    pts = star_points(55, 58, 48, 21)
    body = ('<polygon points="%s" fill="#000" filter="url(#ssh)" stroke="#000" stroke-width="6" stroke-linejoin="round"/>' % pts
            + '<polygon points="%s" fill="url(#gold)" stroke="#c97800" stroke-width="5" stroke-linejoin="round"/>' % pts
            + '<polygon points="%s" fill="#ffffff" opacity="0.9"/>' % star_points(42, 42, 17, 3.6, 4, 0)
            + '<circle cx="42" cy="42" r="4" fill="#ffffff"/>')
    return svg(w, h, body, defs)


def title():
    w, h = 900, 200
    word = "TILEDRIFT"
    # Letters bob up and down a little for a playful, hand-set feel.
    offs = [0, -7, 6, -5, 7, -6, 5, -7, 4]
    dy = []
    prev = 0
    for o in offs:
        dy.append(str(o - prev))
        prev = o
    spans = "".join('<tspan dy="%s">%s</tspan>' % (d, ch) for d, ch in zip(dy, word))
    attrs = ('x="450" y="140" text-anchor="middle" font-family="%s" font-weight="bold" '
             'font-size="136" letter-spacing="2"' % FONT)
    defs = vgrad("tfill", [(0, "#ffffff", 1), (0.6, "#ffffff", 1), (1, "#dff0ff", 1)])
    body = ('<text %s transform="translate(0,9)" fill="#0b2f63" stroke="#0b2f63" stroke-width="30" '
            'stroke-linejoin="round" opacity="0.45">%s</text>' % (attrs, spans)
            + '<text %s fill="#1a56a8" stroke="#1a56a8" stroke-width="28" stroke-linejoin="round">%s</text>' % (attrs, spans)
            + '<text %s fill="url(#tfill)" stroke="#f8b620" stroke-width="0">%s</text>' % (attrs, spans))
    return svg(w, h, body, defs)


def white():
    return svg(8, 8, '<rect width="8" height="8" fill="#ffffff"/>')


# ---------------------------------------------------------------- main

def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    sprites = []  # (name, w, h, svg text)
    for name, shape in SHAPES.items():
        sprites.append((name, TILE, TILE, tile_sprite(shape, dark=(name == "tile_black"))))
    sprites.append(("tile_time", TILE, TILE, tile_time()))
    sprites.append(("tile_score", TILE, TILE, tile_score()))
    sprites.append(("blue_bar", 1080, 600, blue_bar()))
    sprites.append(("panel_top", 1000, 640, panel(1000, 640)))
    sprites.append(("panel_bottom", 1000, 740, panel(1000, 740)))
    sprites.append(("popup_panel", 900, 900, panel(900, 900, header=150)))
    sprites.append(("bar_back", 860, 56, bar_back()))
    sprites.append(("bar_fill", 850, 44, bar_fill()))
    sprites.append(("button_play", 420, 170, button_play()))
    music = "#9a5cf0"
    sprites.append(("icon_music_on", 170, 170, round_button(music, note_symbol())))
    off = "#8a93a6"
    sprites.append(("icon_music_off", 170, 170, round_button(off, note_symbol(), music_off_slash(off))))
    sprites.append(("icon_leaderboard", 170, 170, round_button("#ff9a1f", icon_leaderboard())))
    social = "#1fbfa0"
    sprites.append(("icon_social", 170, 170,
                    round_button(social, icon_social(), icon_social_dots(social))))
    store = "#ee4f9c"
    sprites.append(("icon_store", 170, 170,
                    round_button(store, icon_store(), icon_store_holes(store))))
    sprites.append(("icon_rate", 170, 170, round_button("#f2584a", icon_rate())))
    sprites.append(("button_watch", 620, 150, button_watch()))
    sprites.append(("button_decline", 620, 130, button_decline()))
    sprites.append(("star", 110, 110, star_sprite()))
    sprites.append(("title", 900, 200, title()))
    sprites.append(("white", 8, 8, white()))

    for name, w, h, text in sprites:
        render(name, w, h, text)

    manifest = {"sprites": {name: "sprites/%s.png" % name for name, _, _, _ in sprites}}
    with open(os.path.join(ROOT, "assets", "sprites.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
