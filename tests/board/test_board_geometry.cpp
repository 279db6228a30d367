/*
 * Checks the board's geometry without a scene or frames: points, the grid that holds tiles, the
 * map between points and positions, and the search for connected points. BoardPoint ties them
 * together, as the key into BoardGrid, the result of BoardMap::ToPoint and the element
 * FindConnectedSet returns. Several tests compare whole sequences, so the order is part of what is
 * fixed here: rows from the bottom up, and neighbours east, north, west, south. The search visits
 * neighbours in that same order, so changing it in the grid also changes the expected lists of the
 * last test.
 */
#include "board/BoardMap.h"
#include "board/FindConnectedSet.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace td::test {
namespace {

using Points = std::vector<BoardPoint>;

/// Stands in for a tile: anything with a lifetime can sit in a grid.
struct Token {
    // Ends together with the token, which is how a grid can tell that a tile it refers to is gone.
    // The grid does not own its tiles.
    Lifetime lifetime;
    Lifetime& GetLifetime() { return lifetime; }
};

TEST(BoardPoint, TextFormNamesBothCoordinates) {
    struct Case {
        BoardPoint p;
        const char* text;
    } cases[] = {{{3, 0}, "(3, 0)"},
                 {{-1, 12}, "(-1, 12)"},
                 {{0, -7}, "(0, -7)"},
                 {{INT_MIN, INT_MAX}, "(-2147483648, 2147483647)"}};
    for (auto& c : cases)
        EXPECT_EQ(c.p.ToString(), c.text);
}

TEST(BoardPoint, DirectionsAddAndPointsHashByBothCoordinates) {
    BoardPoint p{2, 3};
    EXPECT_EQ(p + BoardPoint::North, (BoardPoint{2, 4}));
    EXPECT_EQ(p + BoardPoint::East, (BoardPoint{3, 3}));
    EXPECT_EQ(p + BoardPoint::South, (BoardPoint{2, 2}));
    EXPECT_EQ(p + BoardPoint::West, (BoardPoint{1, 3}));
    EXPECT_NE(p, (BoardPoint{3, 2}));

    // Five entries but four points, as (2, 3) is given twice. Swapped coordinates and changed
    // signs must stay apart.
    std::unordered_set<BoardPoint> set{{2, 3}, {3, 2}, {2, 3}, {-2, 3}, {2, -3}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.count({3, 2}));
    EXPECT_FALSE(set.count({-3, 2}));
}

TEST(BoardGrid, EnumeratesRowByRowFromTheBottom) {
    BoardGrid<Token> grid(3, 2);
    Points points(grid.Points().begin(), grid.Points().end());
    // In a grid 3 wide, point (x, y) comes at index y * 3 + x, so (1, 1) is at index 4.
    EXPECT_EQ(points, (Points{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));

    std::array<Token, 6> tokens;
    for (std::size_t i = 0; i < 6; ++i)
        grid.Set(points[i], &tokens[i]);
    std::size_t i = 0;
    for (Token* t : grid.Values())
        EXPECT_EQ(t, &tokens[i++]);
    // Without this count the loop would also pass if Values stopped early.
    EXPECT_EQ(i, 6u);

    BoardGrid<Token> empty(0, 4);
    EXPECT_EQ(empty.Points().begin(), empty.Points().end());
    // A negative width counts as zero and leaves a grid without points.
    EXPECT_EQ(BoardGrid<Token>(-3, 2).Width(), 0);
}

TEST(BoardGrid, NeighboursGoEastNorthWestSouthWithoutWrapping) {
    BoardGrid<Token> grid(6, 8);
    // Neighbours off the grid are left out and the rest keep their order. At (5, 7) east and north
    // are missing, which leaves west and south; at (5, 0) the east side must not run on to (0, 1).
    struct Case {
        BoardPoint p;
        Points expected;
    } cases[] = {
        {{5, 7}, {{4, 7}, {5, 6}}},
        {{0, 0}, {{1, 0}, {0, 1}}},
        {{2, 3}, {{3, 3}, {2, 4}, {1, 3}, {2, 2}}},
        {{0, 4}, {{1, 4}, {0, 5}, {0, 3}}},
        {{5, 0}, {{5, 1}, {4, 0}}},
    };
    for (auto& c : cases) {
        auto n = grid.NeighboursOf(c.p);
        EXPECT_EQ(Points(n.begin(), n.end()), c.expected) << c.p.ToString();
    }
    for (BoardPoint outside : {BoardPoint{-1, 3}, BoardPoint{6, 0}, BoardPoint{0, 8}})
        EXPECT_FALSE(grid.Contains(outside)) << outside.ToString();
}

TEST(BoardGrid, ACopyIsIndependentAndDestroyedTilesReadAsNone) {
    Token a, b;
    // Held by pointer so that this token can be destroyed while both grids still refer to it.
    auto c = std::make_unique<Token>();
    BoardGrid<Token> grid(2, 1);
    grid.Set({0, 0}, &a);
    grid.Set({1, 0}, c.get());
    BoardGrid<Token> copy = grid;
    copy.Set({0, 0}, &b);
    EXPECT_EQ(grid.Get({0, 0}), &a);
    EXPECT_EQ(copy.Get({0, 0}), &b);
    // The copy was made while the token lived, yet it must notice the end just as the first grid
    // does.
    c.reset();
    EXPECT_EQ(grid.Get({1, 0}), nullptr);
    EXPECT_EQ(copy.Get({1, 0}), nullptr);
}

TEST(BoardMap, PlacesEveryIntegerPointOnePitchApart) {
    // The origin of a centred 6 x 8 board: -2.5 * 1.65 = -4.125 and -3.5 * 1.65 = -5.775.
    BoardMap map{{-4.125f, -5.775f}, {1.65f, 1.65f}};
    EXPECT_EQ(map.ToPosition({0, 0}), (Vec3{-4.125f, -5.775f, 0}));
    for (std::int32_t y : {0, 3, 7}) {
        // The step from -1 to 0 is checked as well as the one from 5 to 6, so the spacing stays
        // even past both edges.
        EXPECT_NEAR(map.ToPosition({0, y}).x - map.ToPosition({-1, y}).x, 1.65f, 1e-5);
        EXPECT_NEAR(map.ToPosition({6, y}).x - map.ToPosition({5, y}).x, 1.65f, 1e-5);
        EXPECT_EQ(map.ToPosition({-1, y}).y, map.ToPosition({0, y}).y);
    }
    // Every centre, on the board and one step beyond it, maps back to its point.
    for (std::int32_t y = -1; y <= 8; ++y)
        for (std::int32_t x = -1; x <= 6; ++x)
            EXPECT_EQ(map.ToPoint(map.ToPosition({x, y})), (BoardPoint{x, y}));
}

TEST(BoardMap, APositionGoesToThePointWhoseRectangleHoldsIt) {
    BoardMap map{{0, 0}, {1, 1}};
    // Each axis is floor(position + 0.5) here. For -0.51 that is floor(-0.01) = -1, where cutting
    // off the fraction would give 0. (5.6, 7.5) gives (6, 8): the map knows no board size and does
    // not clamp.
    struct Case {
        Vec3 position;
        BoardPoint expected;
    } cases[] = {
        {{0.5f, 0.2f, 0}, {1, 0}}, // a border belongs to the point east of it
        {{0.49f, 0.2f, 0}, {0, 0}}, {{-0.5f, -0.5f, 0}, {0, 0}}, {{-0.51f, 0, 0}, {-1, 0}},
        {{5.6f, 7.5f, 0}, {6, 8}},  {{2, 3, 9}, {2, 3}}, // depth does not matter
    };
    for (auto& c : cases)
        EXPECT_EQ(map.ToPoint(c.position), c.expected) << c.position.x << ", " << c.position.y;
}

TEST(BoardMap, ANegativePitchMirrorsTheBoardAndStillMapsTaps) {
    BoardMap map{{2.5f, 0}, {-1, 2}};
    // 2.5 + 3 * -1 = -0.5 across and 0 + 1 * 2 = 2 up.
    EXPECT_EQ(map.ToPosition({3, 1}), (Vec3{-0.5f, 2, 0}));
    for (std::int32_t y = -1; y <= 8; ++y)
        for (std::int32_t x = -1; x <= 6; ++x)
            EXPECT_EQ(map.ToPoint(map.ToPosition({x, y})), (BoardPoint{x, y}));
    // By the formula floor((px - origin + pitch / 2) / pitch) a border goes to the higher
    // point, which now lies west of it.
    EXPECT_EQ(map.ToPoint({2, 0, 0}), (BoardPoint{1, 0}));
    // (1.9 - 2.5 - 0.5) / -1 = 1.1, which rounds down to 1; for 2.1 the result is 0.9, so the
    // point is 0.
    EXPECT_EQ(map.ToPoint({1.9f, 0, 0}), (BoardPoint{1, 0}));
    EXPECT_EQ(map.ToPoint({2.1f, 0, 0}), (BoardPoint{0, 0}));
}

// A zero pitch cannot be divided by, NaN has no place, and 1 / 1e-30 or -1e20 does not fit a
// 32-bit coordinate. Converting such a float to an integer is undefined in C++, so these cases
// must be caught before the conversion.
TEST(BoardMap, PositionsThatNameNoPointGoNowhere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ((BoardMap{{0, 0}, {0, 1}}).ToPoint({1, 1, 0}), BoardMap::kNowhere);
    EXPECT_EQ((BoardMap{{0, 0}, {1, 1}}).ToPoint({nan, 1, 0}), BoardMap::kNowhere);
    EXPECT_EQ((BoardMap{{0, 0}, {1e-30f, 1}}).ToPoint({1, 1, 0}), BoardMap::kNowhere);
    EXPECT_EQ((BoardMap{{0, 0}, {1, 1}}).ToPoint({-1e20f, 1, 0}), BoardMap::kNowhere);
}

TEST(FindConnectedSet, StartAloneOrTheWholeBoardOnceStartFirst) {
    BoardGrid<Token> grid(6, 8);
    Points none = FindConnectedSet(grid, {2, 3}, [](BoardPoint, BoardPoint) { return false; });
    EXPECT_EQ(none, (Points{{2, 3}}));

    Points all = FindConnectedSet(grid, {2, 3}, [](BoardPoint, BoardPoint) { return true; });
    ASSERT_EQ(all.size(), 48u);
    EXPECT_EQ(all.front(), (BoardPoint{2, 3}));
    // The list has 48 entries and the set made from it also has 48, so no point was returned
    // twice.
    EXPECT_EQ(std::unordered_set<BoardPoint>(all.begin(), all.end()).size(), 48u);
}

TEST(FindConnectedSet, NeverAsksAboutAPointAlreadyFound) {
    BoardGrid<Token> grid(4, 3);
    std::unordered_set<BoardPoint> found{{0, 0}};
    Points asked;
    // Joins along the bottom row only; records what it was asked and checks it against what
    // the search has already taken out.
    Points row = FindConnectedSet(grid, {0, 0}, [&](BoardPoint from, BoardPoint to) {
        // Each point the search goes on from is noted first, the start included, so a question
        // leading back to it fails the next check.
        found.insert(from);
        EXPECT_FALSE(found.count(to)) << to.ToString();
        asked.push_back(to);
        return to.y == 0;
    });
    EXPECT_EQ(row, (Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // From (0, 0) the search asks east and north; from (1, 0) it asks about (2, 0) and (1, 1) but
    // not about (0, 0) in the west. The points of the upper row are refused, so the search never
    // goes on from them.
    EXPECT_EQ(asked, (Points{{1, 0}, {0, 1}, {2, 0}, {1, 1}, {3, 0}, {2, 1}, {3, 1}}));
}

} // namespace
} // namespace td::test
