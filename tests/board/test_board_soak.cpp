#include "board/BoardWorld.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace td::test {
namespace {

/// Width x Height distinct tiles, each in its grid entry at its map position, named after its
/// point, none moving; nothing else under the board.
void ExpectWholeBoard(const BoardWorld& b, int change) {
    const auto& grid = b.mode->matchGrid;
    std::unordered_set<const MatchCell*> seen;
    for (BoardPoint p : grid.Points()) {
        const MatchCell* cell = grid.Get(p);
        ASSERT_TRUE(cell) << "change " << change << " " << p.ToString();
        ASSERT_TRUE(seen.insert(cell).second) << "change " << change << " twice";
        const GameObject& o = cell->Owner();
        ASSERT_EQ(o.Parent(), b.board);
        ASSERT_EQ(o.Name(), p.ToString()) << "change " << change;
        ASSERT_EQ(o.localPosition, b.builder->Map().ToPosition(p)) << "change " << change;
        ASSERT_FALSE(o.IsDestroyed());
    }
    ASSERT_EQ(b.board->Children().size(), seen.size()) << "change " << change;
    for (auto& child : b.board->Children())
        ASSERT_FALSE(child->GetComponent<MatchCell>()->IsMoving) << "change " << change;
}

TEST(BoardSoak, ThousandsOfChangesAndTapsKeepTheBoardWhole) {
    BoardWorld b(6, 8, 2024);
    b.settings.ChanceOfPowerUp = 4; // power-ups often, so that their rules run as well
    b.Build();
    b.mode->SetStarted(true);
    const std::size_t objects = b.w.scene->ObjectCount();
    Random choices(7); // the test's own choices, apart from the game's generator
    auto tapSomewhere = [&] {
        BoardPoint p{choices.Range(0, 5), choices.Range(0, 7)};
        bool moving = b.mode->AnyTileMoving();
        bool powerup = b.At(p.x, p.y).Type == CellType::POWERUP;
        bool growing = b.At(p.x, p.y).growing > 0;
        b.raised.clear();
        b.Tap(p);
        if (moving || growing) {
            ASSERT_TRUE(b.raised.empty()) << "a tap while the board slides, or on a tile growing "
                                             "back, was served";
        } else if (b.raised.empty()) {
            ASSERT_TRUE(powerup) << "a tap on a tile was neither a match nor a miss";
        } else {
            const std::string& last = b.raised.back();
            ASSERT_TRUE(last == "Missclick" || last.rfind("AddScore ", 0) == 0) << last;
        }
    };

    int collected = 0, missed = 0;
    for (int change = 0; change < 2000; ++change) {
        b.mode->ChangeGrid(float(30 - change % 31)); // the round's time running down, again
        while (b.mode->AnyTileMoving()) {
            if (choices.Range(0, 3) == 0)
                tapSomewhere();
            else
                b.Frames(1);
        }
        ExpectWholeBoard(b, change);
        if (HasFatalFailure()) return;
        ASSERT_EQ(b.w.scene->ObjectCount(), objects) << "change " << change;
        for (int idle = choices.Range(0, 4); idle > 0; --idle) {
            tapSomewhere();
            if (HasFatalFailure()) return;
            if (!b.raised.empty()) ++(b.raised.back() == "Missclick" ? missed : collected);
        }
    }
    // Both kinds of tap were met many times over.
    EXPECT_GT(collected, 100);
    EXPECT_GT(missed, 100);
}

} // namespace
} // namespace td::test
