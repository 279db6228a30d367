/*
 * Finds the group a tap collects on a bare array of tile kinds, spreading out from the tapped
 * point and retyping power-ups on the way.
 */
#include "board/Matching.h"

#include "board/FindConnectedSet.h"

namespace td {

std::vector<BoardPoint> MatchingGroup(TileKinds& board, BoardPoint start) {
    return FindConnectedSet(board.shape, start, [&board](BoardPoint p, BoardPoint q) {
        CellType from = board.At(p);
        CellType& to = board.At(q);
        if (from == CellType::POWERUP) return false;
        if (to == CellType::POWERUP) {
            to = from;
            return true;
        }
        return from == to;
    });
}

} // namespace td
