/*
 * Scales the reference screen to fit the output, centres it, and maps output pixels back through
 * that area.
 */
#include "engine/ui/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace td {

DrawTarget FitLetterbox(Vec2 output, Vec2 reference) {
    float scale = std::min(output.x / reference.x, output.y / reference.y);
    // Whole pixels, so the game's edges are crisp and the bars even.
    Vec2 size{std::round(reference.x * scale), std::round(reference.y * scale)};
    // An output of 1920 x 1080 gives scale 0.5625, size 608 x 1080 and origin x 656.
    Vec2 origin{std::floor((output.x - size.x) / 2), std::floor((output.y - size.y) / 2)};
    return {origin, size};
}

std::optional<Vec2> OutputToViewport(Vec2 pixel, const DrawTarget& target, Vec2 viewportSize) {
    Vec2 local = pixel - target.origin;
    if (local.x < 0 || local.y < 0 || local.x >= target.size.x || local.y >= target.size.y)
        return std::nullopt;
    return Vec2{local.x * viewportSize.x / target.size.x, local.y * viewportSize.y / target.size.y};
}

} // namespace td
