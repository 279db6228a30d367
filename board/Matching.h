#pragma once
// The matching rule: which tiles a tap collects. The board plays by it, and the simulator's
// player models read the board by it.

#include "board/BoardGrid.h"
#include "board/FindConnectedSet.h"
#include "board/GameSettings.h"

#include <vector>

namespace td {

/// The group a tap on start collects (when it holds three or more): start first, then every
/// tile reached through neighbours of its kind, each once, in the order found. A power-up
/// joins the group that reaches it and takes the group's kind, which it keeps even when the
/// group turns out too small; a group never grows from a power-up, so a tap on one is a group
/// of one. kindOf(point) is the kind of the tile there, which the rule retypes through; every
/// point of the board holds a tile, and start lies on it.
template <class KindOf>
std::vector<BoardPoint> MatchingGroup(const GridShape& board, BoardPoint start, KindOf&& kindOf) {
    return FindConnectedSet(board, start, [&kindOf](BoardPoint p, BoardPoint q) {
        CellType from = kindOf(p);
        CellType& to = kindOf(q);
        if (from == CellType::POWERUP) return false;
        if (to == CellType::POWERUP) {
            to = from;
            return true;
        }
        return from == to;
    });
}

/// The kind of every tile of a board, one a point in the shape's order.
struct TileKinds {
    GridShape shape;
    std::vector<CellType> kinds;

    CellType& At(BoardPoint p) { return kinds[shape.Index(p)]; }
};

/// The group a tap on start collects on these kinds, which it retypes as the board's tiles.
inline std::vector<BoardPoint> MatchingGroup(TileKinds& board, BoardPoint start) {
    return MatchingGroup(board.shape, start,
                         [&board](BoardPoint p) -> CellType& { return board.At(p); });
}

} // namespace td
