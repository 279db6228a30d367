"""Home-screen icons of the browser build: four tiles of the game's colours, each in its
own shape, on the board's dark blue. Writes app/web/icons/icon-{180,192,512}.png and a
maskable 512 px icon whose tiles keep inside the safe circle. Needs python3-pil."""
import json
from pathlib import Path

from PIL import Image

root = Path(__file__).resolve().parents[2]
kinds = json.loads((root / "assets/kinds.json").read_text())
out = root / "app/web/icons"
out.mkdir(parents=True, exist_ok=True)

tiles = []
for name in ("Blue", "Orange", "Pink", "Yellow"):
    kind = kinds[name]
    picture = Image.open(root / "assets/sprites" / (kind["sprite"] + ".png")).convert("RGBA")
    r, g, b = kind["color"][:3]
    channels = [Image.eval(c, lambda v, k=k: v * k // 255) for c, k in zip(picture.split()[:3], (r, g, b))]
    tiles.append(Image.merge("RGBA", (*channels, picture.split()[3])))

def icon(size, inset):
    image = Image.new("RGBA", (size, size), (11, 22, 48, 255))
    cell = (size - 2 * inset) // 2
    for i, tile in enumerate(tiles):
        x = inset + (i % 2) * cell
        y = inset + (i // 2) * cell
        image.alpha_composite(tile.resize((cell, cell), Image.LANCZOS), (x, y))
    return image

for size in (180, 192, 512):
    icon(size, size // 12).save(out / f"icon-{size}.png", optimize=True)
icon(512, 512 // 5).save(out / "icon-512-maskable.png", optimize=True)
