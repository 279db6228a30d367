#include "board/BoardMap.h"

#include <cmath>
#include <cstdint>

namespace td {

namespace {
bool ToCell(float position, float origin, float pitch, std::int32_t& out) {
    // A negative pitch mirrors the board; the same formula holds for it.
    if (!(pitch != 0) || !std::isfinite(pitch)) return false;
    float cell = std::floor((position - origin + pitch / 2) / pitch);
    // Also false for NaN: converting an out-of-range float to an integer is undefined.
    if (!(cell >= -2147483648.0f && cell < 2147483648.0f)) return false;
    out = std::int32_t(cell);
    return true;
}
} // namespace

BoardPoint BoardMap::ToPoint(Vec3 position) const {
    BoardPoint p;
    if (!ToCell(position.x, origin.x, pitch.x, p.x) || !ToCell(position.y, origin.y, pitch.y, p.y))
        return kNowhere;
    return p;
}

} // namespace td
