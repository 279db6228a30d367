#pragma once
// The matching rule: which tiles a tap collects. The board plays by it, and the simulator's
// player models read the board by it.

#include "board/BoardGrid.h"
#include "board/GameSettings.h"

#include <vector>

namespace td {

/// The kind of every tile of a board, one a point in the shape's order.
struct TileKinds {
    GridShape shape;
    std::vector<CellType> kinds;

    CellType& At(BoardPoint p) { return kinds[shape.Index(p)]; }
};

/// The group a tap on start collects (when it holds three or more): start first, then every
/// tile reached through neighbours of its kind, each once, in the order found. A power-up
/// joins the group that reaches it and takes the group's kind in board.kinds, which it keeps
/// even when the group turns out too small; a group never grows from a power-up, so a tap on
/// one is a group of one. Start must lie on the board.
std::vector<BoardPoint> MatchingGroup(TileKinds& board, BoardPoint start);

} // namespace td
