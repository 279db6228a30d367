#pragma once
// Where each field of the packed draw list sits, in floats from the start of the list's header
// or of an item. The packing (DrawPacking.cpp) writes by this table and the page's runtime.js
// reads by its copy of it, under the same names; a test holds the two equal.

#include "engine/ui/DrawList.h"

namespace td::web::layout {

// The list's header.
inline constexpr int kHeaderFloats = 8;
inline constexpr int kClearColor = 0;   // r, g, b, a
inline constexpr int kTargetOrigin = 4; // x, y of the game's screen in the canvas
inline constexpr int kTargetSize = 6;   // its width, height

// Each item, after the header.
inline constexpr int kItemFloats = 24;
inline constexpr int kKind = 0;
inline constexpr int kCorners = 1; // x, y of bottom-left, bottom-right, top-right, top-left
inline constexpr int kUv = 9;      // u, v of the corners, in the same order
inline constexpr int kColor = 17;  // r, g, b
inline constexpr int kAlpha = 20;
inline constexpr int kWhat = 21;       // the sprite's number (Sprite), the codepoint (Glyph)
inline constexpr int kFontPixels = 22; // the em size in pixels (Glyph)
inline constexpr int kBold = 23;       // 1 for bold (Glyph)

// The values of kKind.
inline constexpr int kSprite = int(DrawKind::Sprite);
inline constexpr int kRect = int(DrawKind::Rect);
inline constexpr int kGlyph = int(DrawKind::Glyph);

static_assert(kClearColor + 4 == kTargetOrigin && kTargetOrigin + 2 == kTargetSize &&
              kTargetSize + 2 == kHeaderFloats);
static_assert(kKind + 1 == kCorners && kCorners + 8 == kUv && kUv + 8 == kColor &&
              kColor + 3 == kAlpha && kAlpha + 1 == kWhat && kWhat + 1 == kFontPixels &&
              kFontPixels + 1 == kBold && kBold + 1 == kItemFloats);

struct Field {
    const char* name;
    int value;
};

/// Every entry above by its name, for the check of the page's copy.
inline constexpr Field kFields[] = {
    {"kHeaderFloats", kHeaderFloats},
    {"kClearColor", kClearColor},
    {"kTargetOrigin", kTargetOrigin},
    {"kTargetSize", kTargetSize},
    {"kItemFloats", kItemFloats},
    {"kKind", kKind},
    {"kCorners", kCorners},
    {"kUv", kUv},
    {"kColor", kColor},
    {"kAlpha", kAlpha},
    {"kWhat", kWhat},
    {"kFontPixels", kFontPixels},
    {"kBold", kBold},
    {"kSprite", kSprite},
    {"kRect", kRect},
    {"kGlyph", kGlyph},
};

} // namespace td::web::layout
