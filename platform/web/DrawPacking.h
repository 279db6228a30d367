#pragma once
// The plain parts of drawing on the page: where the game's screen sits in the canvas, and the
// draw list packed into the flat array the page reads.

#include "platform/DrawList.h"

#include <unordered_map>
#include <vector>

namespace td::web {

/// Where the game's portrait screen sits in an output of that size: as large as fits, centred,
/// in whole pixels.
DrawTarget FitLetterbox(Vec2 output, Vec2 reference);

/// Floats per item in the packed list, and the fields of the list's header.
inline constexpr int kFloatsPerItem = 24;
inline constexpr int kHeaderFloats = 8;

/// Packs a list for the page: header (clear colour, target origin and size), then per item
/// kind, four corners, four texture coordinates, colour, then the sprite's index (Sprite) or
/// the codepoint (Glyph), the em size in pixels and bold (Glyph).
void PackDrawList(const DrawList& list, const std::unordered_map<const Sprite*, int>& sprites,
                  std::vector<float>& out);

} // namespace td::web
