#include "board/BoardWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

bool AnyPowerup(const BoardWorld& b) {
    for (const MatchCell* cell : b.mode->matchGrid.Values())
        if (cell->Type == CellType::POWERUP) return true;
    return false;
}

TEST(BoardSetup, NoPowerupOnTheFirstBoardNorAfterAReset) {
    BoardWorld b;
    b.settings.ChanceOfPowerUp = 1; // every kind drawn while power-ups may spawn is one
    b.Build();
    EXPECT_FALSE(AnyPowerup(b));
    EXPECT_TRUE(b.w.capture.Lines().empty());

    b.mode->SetStarted(true);
    b.mode->SetPause(true);
    b.mode->ChangeGrid(5);
    b.Frames(20);
    b.mode->Reset();
    EXPECT_FALSE(b.mode->IsStarted());
    EXPECT_FALSE(b.mode->IsPaused());
    EXPECT_FLOAT_EQ(b.mode->Timer(), 5); // a reset keeps the last reported time
    EXPECT_FALSE(AnyPowerup(b));
}

TEST(BoardSetup, ResetGivesEveryTileANewKind) {
    BoardWorld b(6, 8, 7);
    b.Build();
    auto before = b.Picture();
    b.mode->Reset();
    EXPECT_NE(b.Picture(), before);
}

/// A board of no points: the kind rule can be watched through MakeNewCell alone, the one
/// caller of InitCell whose draws nothing else mixes with.
struct KindRuleTest : ::testing::Test {
    BoardWorld b{0, 0};
    void SetUp() override { b.Build(); }
    void ReportTime(float t) { b.mode->ChangeGrid(t); }
};

TEST_F(KindRuleTest, PowerupsNeedLowTimeARoundAndLuckTestedInThatOrder) {
    struct Case {
        float timer, spawnBelow;
        bool started;
        std::int32_t chance;
        bool drawsChance; // whether the 1-in-chance draw is made
    } cases[] = {
        {10, 20, true, 1, true},  {10, 20, true, 30, true},  {20, 20, true, 1, false},
        {25, 20, true, 1, false}, {10, 20, false, 1, false}, {0, 0, true, 1, false},
        {-1, 0, true, 1, true},
    };
    for (auto& c : cases) {
        b.settings.TimeWhenPowerupsCanSpawn = c.spawnBelow;
        b.settings.ChanceOfPowerUp = c.chance;
        b.mode->SetStarted(c.started);
        ReportTime(c.timer);
        for (int i = 0; i < 20; ++i) {
            // What the rule must draw, replayed on a copy of the generator.
            Random expected = b.w.random;
            bool powerup = c.drawsChance && expected.Range(0, c.chance - 1) == 0;
            std::int32_t index = expected.Range(0, powerup ? 1 : 4);
            const GameCell& kind = powerup ? (index ? b.scoreKind : b.timeKind) : b.colours[index];

            MatchCell* cell = b.mode->MakeNewCell({0, 0});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->Type, kind.type) << c.timer << " " << c.started << " " << c.chance;
            EXPECT_EQ(cell->Image()->sprite, kind.sprite);
            EXPECT_EQ(b.w.random.NextU64(), expected.NextU64()) << "draws out of step";
        }
    }
}

TEST_F(KindRuleTest, AboutOneNewKindInChanceIsAPowerup) {
    b.mode->SetStarted(true);
    ReportTime(10);
    int powerups = 0;
    for (int i = 0; i < 3000; ++i) {
        MatchCell* cell = b.mode->MakeNewCell({0, 0});
        if (cell->Type == CellType::POWERUP) ++powerups;
    }
    EXPECT_GT(powerups, 60); // 100 expected; both bounds are over 4 standard deviations away
    EXPECT_LT(powerups, 140);
}

TEST(BoardSetup, ATileTakesOverItsKind) {
    BoardWorld b{1, 1};
    b.colours[0].color = {255, 128, 0, 255};
    b.colours[0].trigger = &b.scoreBonus;
    b.mode->defaultCells = {&b.colours[0]};
    b.Build();
    MatchCell& cell = b.At(0, 0);
    cell.IsMoving = true;
    cell.Type = CellType::PINK;
    b.mode->Reset();
    EXPECT_EQ(cell.Type, CellType::BLUE);
    EXPECT_EQ(cell.GetColor(), (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(cell.Image()->sprite, &b.sprites[0]);
    EXPECT_EQ(cell.Trigger, &b.scoreBonus);
    EXPECT_FALSE(cell.IsMoving);
}

TEST(BoardSetup, TheLastReportedTimeStillCountsAtTheStartOfTheNextRound) {
    BoardWorld b{0, 0};
    b.settings.ChanceOfPowerUp = 1;
    b.Build();
    b.mode->SetStarted(true);
    b.mode->ChangeGrid(3); // late in the first round
    b.mode->Reset();       // the round is lost
    b.mode->SetStarted(true);
    EXPECT_EQ(b.mode->MakeNewCell({0, 0})->Type, CellType::POWERUP);
}

TEST(BoardSetup, ANewCellStandsAtItsPointOffTheGridNamedDash) {
    BoardWorld b;
    b.Build();
    std::size_t objects = b.w.scene->ObjectCount();
    MatchCell* cell = b.mode->MakeNewCell({-1, 2});
    ASSERT_TRUE(cell);
    GameObject& o = cell->Owner();
    EXPECT_EQ(o.Name(), "-");
    EXPECT_EQ(o.Parent(), b.board);
    EXPECT_EQ(o.localScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(o.localPosition, (b.At(0, 2).Owner().localPosition - Vec3{1, 0, 0}));
    EXPECT_EQ(b.w.scene->ObjectCount(), objects + 2); // the tile and its picture
    for (const MatchCell* inGrid : b.mode->matchGrid.Values())
        EXPECT_NE(inGrid, cell);
}

TEST(BoardSetup, ACollectedTileGrowsBackLinearlyFromTheFrameItStarts) {
    struct Case {
        float growDuration;
        std::vector<float> scales; // one a frame, the first in the frame of the start
    } cases[] = {
        {0.25f, {0.25f, 0.5f, 0.75f, 1}},
        {0.2f, {0.3125f, 0.625f, 0.9375f, 1}},
        {0, {1}},
    };
    const float step = 0.0625f;
    for (auto& c : cases) {
        BoardWorld b;
        b.settings.CellGrowDuration = c.growDuration;
        b.Build(step);
        GameObject& tile = b.At(1, 1).Owner();
        tile.localScale = {0, 0, 0};
        // Started between frames it takes the step of the frame just run, as it would when
        // started inside that frame.
        b.mode->StartRoutine(b.mode->MaximizeCell(b.At(1, 1)));
        for (std::size_t i = 0; i < c.scales.size(); ++i) {
            if (i > 0) b.Frames(1, step);
            EXPECT_FLOAT_EQ(tile.localScale.x, c.scales[i]) << c.growDuration << " frame " << i;
            EXPECT_EQ(tile.localScale.x, tile.localScale.z);
        }
        tile.localScale = {0.5f, 0.5f, 0.5f};
        b.Frames(1, step); // the routine ends without touching the tile again
        EXPECT_EQ(tile.localScale, (Vec3{0.5f, 0.5f, 0.5f})) << c.growDuration;
    }
}

TEST(BoardSetup, AGrowingTileThatIsDestroyedEndsItsGrowth) {
    BoardWorld b;
    b.Build();
    b.mode->StartRoutine(b.mode->MaximizeCell(b.At(2, 2)));
    b.w.scene->Destroy(b.At(2, 2).Owner());
    b.Frames(10); // no touch of the destroyed tile (the sanitizer build watches)
    EXPECT_EQ(b.mode->matchGrid.Get({2, 2}), nullptr);
}

} // namespace
} // namespace td::test
