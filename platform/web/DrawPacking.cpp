/*
 * Fits the game's screen into an output and flattens a draw list into floats. PackDrawList writes
 * sprites as numbers from SpriteIndex, which reports a sprite through onNew_ when it is first
 * numbered. Those numbers stay the same from list to list while the same SpriteIndex is used.
 */
#include "platform/web/DrawPacking.h"

#include <algorithm>
#include <cmath>

namespace td::web {

DrawTarget FitLetterbox(Vec2 output, Vec2 reference) {
    float scale = std::min(output.x / reference.x, output.y / reference.y);
    // A 1920 x 1080 output with a 1080 x 1920 reference gives scale 0.5625, size 608 x 1080 and
    // origin (656, 0).
    Vec2 size{std::round(reference.x * scale), std::round(reference.y * scale)};
    Vec2 origin{std::floor((output.x - size.x) / 2), std::floor((output.y - size.y) / 2)};
    return {origin, size};
}

int SpriteIndex::IndexOf(const Sprite* sprite) {
    if (!sprite) return -1;
    // The size before insertion becomes the new index, so numbers run 0, 1, 2 without gaps; a
    // known sprite keeps its own.
    auto [it, added] = indexes_.emplace(sprite, int(indexes_.size()));
    if (added && onNew_) onNew_(it->second, *sprite);
    return it->second;
}

void SpriteIndex::Add(const DrawList& list) {
    for (const DrawItem& item : list.items)
        if (item.kind == DrawKind::Sprite) IndexOf(item.sprite);
}

void PackDrawList(const DrawList& list, SpriteIndex& sprites, std::vector<float>& out) {
    out.clear();
    out.reserve(kHeaderFloats + list.items.size() * kFloatsPerItem);
    const Color& clear = list.clearColor;
    out.insert(out.end(), {clear.r, clear.g, clear.b, clear.a, list.target.origin.x,
                           list.target.origin.y, list.target.size.x, list.target.size.y});
    for (const DrawItem& item : list.items) {
        out.push_back(float(item.kind));
        for (const Vec2& c : item.corners)
            out.insert(out.end(), {c.x, c.y});
        for (const Vec2& uv : item.uv)
            out.insert(out.end(), {uv.x, uv.y});
        out.insert(out.end(), {item.color.r, item.color.g, item.color.b, item.color.a});
        // Written for every kind, to keep the stride fixed: 1 + 8 + 8 + 4 + 3 = 24 floats.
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
        out.insert(out.end(), {what, pixels, bold});
    }
}

} // namespace td::web
