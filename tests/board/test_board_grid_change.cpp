/*
 * Slides a 6 by 8 board by one step and checks where its tiles stand, what they are named and
 * whether they count as moving. ChangeGrid itself takes the first step of the slide and the tests
 * run the other frames by hand. Seven more bring the tiles to their new places, and the eighth
 * enters them in matchGrid, which until then still lists them at their old points. That frame also
 * destroys the tiles that left, so those are followed through weak references.
 */
#include "board/BoardWorld.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

using Strings = std::vector<std::string>;

// MoveDuration 0.5 s in frames of 1/16 s: eight steps to arrive.
constexpr float kStep = 0.0625f;

struct GridChangeTest : ::testing::Test {
    BoardWorld b;
    void SetUp() override { b.Build(kStep); }

    /// The tiles of matchGrid by point, to follow them through a change.
    std::vector<Weak<MatchCell>> Tiles() const {
        // Weak references, since a tile that slides off the board is destroyed and a plain pointer
        // to it would dangle.
        std::vector<Weak<MatchCell>> out;
        for (MatchCell* cell : b.mode->matchGrid.Values())
            out.emplace_back(cell);
        return out;
    }
    std::vector<MatchCell*> Entering() const {
        std::vector<MatchCell*> out;
        for (auto& child : b.board->Children())
            if (child->Name() == "-") out.push_back(child->GetComponent<MatchCell>());
        return out;
    }
    Vec3 PositionOf(BoardPoint p) const { return b.builder->Map().ToPosition(p); }
};

TEST_F(GridChangeTest, EveryLineSlidesOneStepNeighboursOppositeWays) {
    struct Case {
        std::int32_t orientation, phase;
        BoardPoint evenWay, oddWay; // of the lines with even and odd index
    } cases[] = {
        {0, 0, BoardPoint::West, BoardPoint::East},
        {0, 1, BoardPoint::East, BoardPoint::West},
        {1, 0, BoardPoint::North, BoardPoint::South},
        {1, 1, BoardPoint::South, BoardPoint::North},
    };
    const auto& grid = b.mode->matchGrid;
    const std::size_t objects = b.w.scene->ObjectCount();
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " phase " << c.phase);
        // Rows are told by y and columns by x. This also holds for a tile still outside the grid,
        // as it is off the board only along its own line: (6, 2) belongs to row 2 and goes west in
        // phase 0.
        auto wayOf = [&](BoardPoint p) {
            std::int32_t line = c.orientation == 1 ? p.x : p.y;
            return line % 2 == 0 ? c.evenWay : c.oddWay;
        };
        auto before = Tiles();
        b.NextChangeWillBe(c.orientation, c.phase);
        b.mode->ChangeGrid(12); // the board slides whether or not a round runs

        // One new tile per line, just off the trailing end, already an eighth of the way in.
        auto entering = Entering();
        ASSERT_EQ(entering.size(), c.orientation == 1 ? 6u : 8u);
        for (MatchCell* cell : entering) {
            EXPECT_TRUE(cell->IsMoving);
            Vec3 at = cell->Owner().localPosition;
            BoardPoint from = b.builder->Map().ToPoint(at);
            EXPECT_FALSE(grid.Contains(from)) << from.ToString();
            BoardPoint way = wayOf(from);
            // For row 0 in phase 0 the tile starts at (6, 0) and heads for (5, 0), so x must be 6
            // - 0.125 = 5.875.
            Vec3 expected = PositionOf(from) + (PositionOf(from + way) - PositionOf(from)) * 0.125f;
            EXPECT_NEAR(at.x, expected.x, 1e-5);
            EXPECT_NEAR(at.y, expected.y, 1e-5);
        }
        b.Frames(8, kStep);

        for (BoardPoint p : grid.Points()) {
            MatchCell* moved = before[grid.Index(p)].Get();
            BoardPoint to = p + wayOf(p);
            // In a row going west the tile at x = 0 has no entry to move to, so its weak reference
            // must be empty by now.
            if (!grid.Contains(to)) {
                EXPECT_EQ(moved, nullptr) << "the tile leaving from " << p.ToString();
                continue;
            }
            ASSERT_EQ(grid.Get(to), moved) << p.ToString() << " to " << to.ToString();
            EXPECT_EQ(moved->Owner().Name(), to.ToString());
            EXPECT_EQ(moved->Owner().localPosition, PositionOf(to));
            EXPECT_FALSE(moved->IsMoving);
        }
        for (MatchCell* cell : entering) {
            BoardPoint at = b.builder->Map().ToPoint(cell->Owner().localPosition);
            EXPECT_EQ(grid.Get(at), cell);
            EXPECT_EQ(cell->Owner().Name(), at.ToString());
        }
        // As many tiles came as went, 6 x 8 = 48. The scene count also covers the picture object
        // of each tile.
        EXPECT_EQ(b.board->Children().size(), 48u);
        EXPECT_EQ(b.w.scene->ObjectCount(), objects);
        EXPECT_FLOAT_EQ(b.mode->Timer(), 12);
    }
}

TEST_F(GridChangeTest, TilesGlideLinearlyAndAreEnteredAFrameAfterArriving) {
    // A power-up needs a time below this limit. The 12 reported to ChangeGrid is above it, so no
    // entering tile becomes one although a round runs.
    b.settings.TimeWhenPowerupsCanSpawn = 0;
    b.mode->SetStarted(true);
    b.NextChangeWillBe(0, 0); // row 3 slides east
    MatchCell& tile = b.At(2, 3);
    Weak<MatchCell> leaving(&b.At(5, 3));
    b.mode->ChangeGrid(12);
    // Each tap runs one frame, so the taps themselves carry the slide on. The checks read x from
    // 2.125 to 2.875, and the seventh tap brings the tile to 3.
    for (int step = 1; step <= 7; ++step) {
        EXPECT_FLOAT_EQ(tile.Owner().localPosition.x, 2 + float(step) / 8.0f);
        // Taps in the frames of a slide do nothing at all.
        b.Tap({step % 6, 2}, kStep);
        EXPECT_TRUE(b.raised.empty());
        EXPECT_EQ(Angle(b.At(step % 6, 2).Owner().localRotation, Quat{}), 0);
    }
    EXPECT_EQ(tile.Owner().localPosition, PositionOf({3, 3}));
    EXPECT_EQ(b.mode->matchGrid.Get({2, 3}), &tile); // arrived, not yet entered
    EXPECT_EQ(tile.Owner().Name(), "(2, 3)");
    EXPECT_TRUE(tile.IsMoving);
    EXPECT_TRUE(leaving);

    b.Frames(1, kStep);
    EXPECT_EQ(b.mode->matchGrid.Get({3, 3}), &tile);
    EXPECT_EQ(tile.Owner().Name(), "(3, 3)");
    EXPECT_FALSE(tile.IsMoving);
    EXPECT_FALSE(leaving);

    b.Paint({"......", "......", "......", "......", "......", "......", "OOO...", "......"});
    b.Tap({1, 1}, kStep); // the frame after the slide: served
    EXPECT_EQ(b.raised, Strings{"AddScore 3"});
}

TEST_F(GridChangeTest, AGrowingTileKeepsGrowingWhileItSlides) {
    b.mode->SetStarted(true);
    b.Paint({"......", "......", "......", "......", "......", "......", "OOO...", "......"});
    b.Tap({1, 1}, kStep);
    b.NextChangeWillBe(1, 0); // column 1 slides south
    b.mode->ChangeGrid(12);
    // The grid is not updated before the slide ends, so (1, 1) still gives the tile that set out
    // from there.
    GameObject& tile = b.At(1, 1).Owner();
    b.Frames(8, kStep);
    EXPECT_EQ(&b.At(1, 0).Owner(), &tile);
    EXPECT_EQ(tile.localScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(tile.localPosition, PositionOf({1, 0}));
}

TEST_F(GridChangeTest, ATileThatGoesWhileItSlidesIsLeftOutAndTheRestArrive) {
    b.NextChangeWillBe(0, 0); // row 3 slides east
    std::vector<MatchCell*> row;
    for (std::int32_t x = 0; x < 6; ++x)
        row.push_back(&b.At(x, 3));
    MatchCell* entering = nullptr;
    b.mode->ChangeGrid(12);
    for (MatchCell* cell : Entering())
        if (b.builder->Map().ToPoint(cell->Owner().localPosition).y == 3) entering = cell;
    ASSERT_NE(entering, nullptr);
    b.Frames(2, kStep);
    Weak<MatchCell> gone(row[3]);
    b.w.scene->Destroy(row[3]->Owner());
    // Two and seven frames make nine, one more than a slide needs.
    b.Frames(7, kStep);
    EXPECT_FALSE(gone);
    EXPECT_EQ(b.mode->matchGrid.Get({0, 3}), entering);
    EXPECT_EQ(entering->Owner().localPosition, PositionOf({0, 3}));
    // Tile 3 was destroyed above and tile 5 left at the east end, so their pointers in row must
    // not be followed.
    for (std::int32_t x : {0, 1, 2, 4}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(b.mode->matchGrid.Get({x + 1, 3}), row[std::size_t(x)]);
        EXPECT_EQ(row[std::size_t(x)]->Owner().localPosition, PositionOf({x + 1, 3}));
        EXPECT_FALSE(row[std::size_t(x)]->IsMoving);
    }
    // The other rows slid as well.
    EXPECT_EQ(b.At(0, 2).Owner().Name(), "(0, 2)");
    EXPECT_FALSE(b.At(0, 2).IsMoving);
}

TEST_F(GridChangeTest, AChangeThatComesWhileTheBoardMovesIsSkipped) {
    b.mode->ChangeGrid(12);
    b.Frames(3, kStep);
    auto tiles = Tiles();
    // A copy of the generator's state: had the skipped change drawn a number, the next values of
    // the two would differ.
    Random untouched = b.w.random;
    const std::size_t objects = b.w.scene->ObjectCount();
    b.mode->ChangeGrid(10.5f);
    EXPECT_EQ(b.w.capture.Texts(),
              (Strings{"MatchModeRectRectangle on \"Board\": a grid change came while the board "
                       "still moves; it is skipped"}));
    EXPECT_EQ(b.w.random.NextU64(), untouched.NextU64());
    EXPECT_EQ(b.w.scene->ObjectCount(), objects);
    EXPECT_FLOAT_EQ(b.mode->Timer(), 10.5f);
    // With the three frames before, these make the eight of the first change. A slide begun anew
    // by the second call would still be moving here.
    b.Frames(5, kStep);
    EXPECT_FALSE(b.mode->AnyTileMoving());
    EXPECT_EQ(b.board->Children().size(), 48u);
}

} // namespace
} // namespace td::test
