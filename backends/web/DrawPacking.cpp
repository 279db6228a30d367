#include "backends/web/DrawPacking.h"

#include <algorithm>
#include <cmath>

namespace td::web {

int SpriteIndex::IndexOf(const Sprite* sprite) {
    if (!sprite) return -1;
    // try_emplace: no node made (and freed) for a sprite already numbered, every frame.
    auto [it, added] = indexes_.try_emplace(sprite, int(indexes_.size()));
    if (added && onNew_) onNew_(it->second, *sprite);
    return it->second;
}

void SpriteIndex::Add(const DrawList& list) {
    for (const DrawItem& item : list.items)
        if (item.kind == DrawKind::Sprite) IndexOf(item.sprite);
}

void PackDrawList(const DrawList& list, SpriteIndex& sprites, std::vector<float>& out) {
    using namespace layout;
    // Written in place: one size change, no growth checks per field (this runs every frame).
    // Field after field, in the order of the layout, which holds them one after the other;
    // this writes the smallest code for the page to download.
    out.resize(kHeaderFloats + list.items.size() * kItemFloats);
    float* w = out.data();
    const Color& clear = list.clearColor;
    const DrawTarget& target = list.target;
    // kClearColor, kTargetOrigin, kTargetSize
    for (float v : {clear.r, clear.g, clear.b, clear.a, target.origin.x, target.origin.y,
                    target.size.x, target.size.y})
        *w++ = v;
    for (const DrawItem& item : list.items) {
        // kKind, kCorners, kUv, kColor, kAlpha, kWhat, kFontPixels, kBold
        *w++ = float(item.kind);
        for (const Vec2& c : item.corners) {
            *w++ = c.x;
            *w++ = c.y;
        }
        for (const Vec2& uv : item.uv) {
            *w++ = uv.x;
            *w++ = uv.y;
        }
        *w++ = item.color.r;
        *w++ = item.color.g;
        *w++ = item.color.b;
        *w++ = item.color.a;
        float what = -1, pixels = 0, bold = 0;
        if (item.kind == DrawKind::Sprite) {
            what = float(sprites.IndexOf(item.sprite));
        } else if (item.kind == DrawKind::Glyph) {
            what = float(item.codepoint);
            if (item.text < list.texts.size()) {
                pixels = list.texts[item.text].fontPixels;
                bold = list.texts[item.text].bold ? 1.0f : 0.0f;
            }
        }
        *w++ = what;
        *w++ = pixels;
        *w++ = bold;
    }
}

} // namespace td::web
