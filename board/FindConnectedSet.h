#pragma once
// The search for a group of connected points on a grid: what a tap collects.

#include "board/BoardGrid.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace td {

/// The points connected to start: start first, then every point that isConnected(from, to)
/// admits from a point already found, each point once, in the order they were found.
/// isConnected may have side effects; it is never asked about a point already found, but may
/// be asked more than once about one still waiting. Start must lie on the grid.
template <class Predicate>
std::vector<BoardPoint> FindConnectedSet(const GridShape& grid, BoardPoint start,
                                         Predicate&& isConnected) {
    assert(grid.Contains(start));
    enum : std::uint8_t { Unseen, Pending, Found };
    std::vector<std::uint8_t> state(std::size_t(grid.Width()) * std::size_t(grid.Height()), Unseen);
    // Taken out first in, first out, so the points are found in the order they were queued:
    // the queue itself becomes the result, with found points before next.
    std::vector<BoardPoint> result{start};
    state[grid.Index(start)] = Pending;
    for (std::size_t next = 0; next < result.size(); ++next) {
        BoardPoint current = result[next];
        state[grid.Index(current)] = Found;
        for (BoardPoint n : grid.NeighboursOf(current)) {
            std::uint8_t& s = state[grid.Index(n)];
            if (s == Found) continue;
            if (isConnected(current, n) && s == Unseen) {
                s = Pending;
                result.push_back(n);
            }
        }
    }
    return result;
}

} // namespace td
