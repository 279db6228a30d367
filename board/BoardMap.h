#pragma once
// Places board points in the board object's local plane (x, y; z = 0).

#include "board/BoardPoint.h"
#include "engine/core/Math.h"

namespace td {

/// position(p) = origin + (p.x * pitch.x, p.y * pitch.y), for every integer point, on or off
/// the board. A negative pitch component mirrors the board along that axis. A value; the
/// builder makes it once.
struct BoardMap {
    Vec2 origin{};
    Vec2 pitch{1, 1};

    Vec3 ToPosition(BoardPoint p) const {
        return {origin.x + float(p.x) * pitch.x, origin.y + float(p.y) * pitch.y, 0};
    }
    /// The point whose pitch-sized rectangle, centred on its position, holds the position; a
    /// border belongs to the point east or north of it. Positions that name no representable
    /// point (a zero pitch, a position out of range) give kNowhere.
    BoardPoint ToPoint(Vec3 position) const;

    /// A point no board contains.
    static constexpr BoardPoint kNowhere{-2147483647 - 1, -2147483647 - 1};
};

} // namespace td
