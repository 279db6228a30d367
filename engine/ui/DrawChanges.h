#pragma once
// What a frame must paint again. A backend whose output keeps its pixels from one frame to the
// next compares the items of the list it is about to draw with those it drew last, and paints
// only the areas where they differ, each from its background up, with every item reaching
// into it, in the list's order.

#include "engine/ui/DrawList.h"

#include <cstdint>
#include <vector>

namespace td {

/// An area of the output in whole pixels.
struct PixelArea {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Overlaps(const PixelArea& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

/// One item as drawn: what decides its pixels, and every pixel it may touch.
struct ShownItem {
    std::uint64_t look = 0;
    PixelArea bounds;
    /// Drawn as it should not stay (from a picture standing in for another size): its area is
    /// painted again in the next frame even when the item is the same.
    bool again = false;
};

/// The item's look and the box of its corners, a pixel wider on each side (rounding, a
/// turned quad's edges). A glyph's ink may reach past its layout box: the backend widens it.
ShownItem ShowItem(const DrawList& list, const DrawItem& item);
/// The box of the item's corners alone, as ShowItem makes it.
PixelArea ItemBounds(const DrawItem& item);

/// Where a list whose items are next shows other pixels than the one whose items were shown:
/// areas of items gone, new, drawn again, or put in another order among the rest; merged into
/// at most maxAreas. None when the two draw the same picture over the same background.
std::vector<PixelArea> ChangedAreas(const std::vector<ShownItem>& shown,
                                    const std::vector<ShownItem>& next, std::size_t maxAreas = 8);

} // namespace td
