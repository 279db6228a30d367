/*
 * Taps painted boards and checks which tiles are collected, which events are raised and in what
 * order, and how the tiles look afterwards. Paint sets the kinds from a picture, Tap runs a frame
 * with a tap in it, and the events gather in b.raised, which is emptied where a later tap is
 * judged by itself. Collected tiles shrink, get a new kind at once and grow back, while a miss
 * starts a flip. Both go on after the tap, so the checks depend on how many frames have run since.
 */
#include "board/BoardWorld.h"

#include <gtest/gtest.h>

#include <set>

namespace td::test {
namespace {

using Strings = std::vector<std::string>;

struct MatchingTest : ::testing::Test {
    BoardWorld b;
    void SetUp() override {
        // Two points a tile keep the score apart from the tile count: three tiles must give 6.
        b.settings.ScoreGainedPerCell = 2;
        b.Build();
        b.mode->SetStarted(true);
    }
    /// Points (x, y) whose tiles were shrunk and grow back: the ones collected.
    std::set<std::pair<int, int>> Shrunk() const {
        std::set<std::pair<int, int>> out;
        for (BoardPoint p : b.mode->matchGrid.Points())
            if (b.At(p.x, p.y).Owner().localScale.x < 1) out.insert({p.x, p.y});
        return out;
    }
    bool Turned(BoardPoint p) const {
        return Angle(b.At(p.x, p.y).Owner().localRotation, Quat{}) > 1;
    }
};

TEST_F(MatchingTest, GroupsOfThreeOrMoreAreCollectedSmallerOnesAreMisses) {
    struct Case {
        const char* what;
        // The first string is the top row, y = 7, and the last is y = 0, so a letter in the
        // seventh string lies at y = 1.
        Strings picture;
        BoardPoint tap;
        // Order counts: the triggers of the power-ups in a group come before the score. An empty
        // list means that the tap raised nothing, not even a miss, as when a power-up itself is
        // tapped.
        Strings raised;
        std::set<std::pair<int, int>> collected;
    } cases[] = {
        {"an L of three oranges",
         {"......", "......", "......", "......", "......", ".O....", ".OO...", "......"},
         {1, 2},
         {"AddScore 6"},
         {{1, 1}, {1, 2}, {2, 1}}},
        {"two blues",
         {"......", "......", "......", "...BB.", "......", "......", "......", "......"},
         {3, 4},
         {"Missclick"},
         {}},
        {"a tile with no match",
         {"......", "......", "......", "......", "......", "......", "......", "......"},
         {2, 2},
         {"Missclick"},
         {}},
        {"a lone power-up",
         {"......", "......", "..*...", "......", "......", "......", "......", "......"},
         {2, 5},
         {},
         {}},
        {"a power-up touching a group",
         {"......", "......", "..*BB.", "....B.", "......", "......", "......", "......"},
         {2, 5},
         {},
         {}},
        {"two blues and a power-up",
         {"......", "......", "......", "......", "BB*...", "......", "......", "......"},
         {0, 3},
         {"TimeBonus", "AddScore 6"},
         {{0, 3}, {1, 3}, {2, 3}}},
        {"a chain of power-ups",
         {"......", "......", "......", "B.....", "B*....", ".*....", "......", "......"},
         {0, 4},
         {"TimeBonus", "TimeBonus", "AddScore 8"},
         {{0, 4}, {0, 3}, {1, 3}, {1, 2}}},
        {"two pairs joined by a power-up",
         {"......", "......", "..B...", "..B...", "BB*...", "......", "......", "......"},
         {2, 5},
         {"TimeBonus", "AddScore 10"},
         {{0, 3}, {1, 3}, {2, 3}, {2, 4}, {2, 5}}},
        {"two patches of one colour apart",
         {"......", "......", "......", "BB.BB.", "......", "......", "......", "......"},
         {0, 4},
         {"Missclick"},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        b.Paint(c.picture);
        b.raised.clear();
        b.Tap(c.tap);
        EXPECT_EQ(b.raised, c.raised);
        // Read before any further frame, while the collected tiles are still below full size.
        EXPECT_EQ(Shrunk(), c.collected);
        b.Frames(2); // a flip begins in the frame of the tap and turns from the next one
        bool miss = c.raised == Strings{"Missclick"};
        for (BoardPoint p : b.mode->matchGrid.Points())
            EXPECT_EQ(Turned(p), miss && p == c.tap) << p.ToString();
        b.Frames(15); // every tile grown back and every flip over before the next case
        // A flipped tile stays at 180 degrees, so without this the next case would count it as
        // turned.
        for (BoardPoint p : b.mode->matchGrid.Points())
            b.At(p.x, p.y).SetAngle(0);
    }
}

TEST_F(MatchingTest, APowerupTakesTheColourOfTheFirstTileThatMeetsIt) {
    b.Paint({"......", "......", "......", "......", ".B*...", "......", "......", "......"});
    b.Tap({1, 3});
    EXPECT_EQ(b.raised, Strings{"Missclick"});
    EXPECT_EQ(b.At(2, 3).Type, CellType::BLUE);  // kept though the group was too small
    EXPECT_EQ(b.At(2, 3).Trigger, &b.timeBonus); // its picture and trigger stay

    // These two lie beside (2, 3). Were that still a power-up, the group would be three and score
    // 6; as a blue tile it leaves two, a miss.
    b.At(3, 3).Type = CellType::ORANGE;
    b.At(4, 3).Type = CellType::ORANGE;
    b.raised.clear();
    b.Tap({3, 3}); // the former power-up no longer joins an orange group
    EXPECT_EQ(b.raised, Strings{"Missclick"});
}

TEST_F(MatchingTest, CollectedTilesGetNewKindsInGroupOrderAfterTheirTrigger) {
    b.Paint({"......", "......", "......", "......", "......", "......", "OO*...", "......"});
    // What the kind rule draws for each tile of the group, tapped end first.
    Random expected = b.w.random;
    std::vector<CellType> kinds;
    for (int i = 0; i < 3; ++i) {
        // Range includes both ends, so this is one chance in 30. The next draw picks one of two
        // power-up kinds or one of five colours. The calls must come in the board's own order to
        // see the same numbers.
        bool powerup = expected.Range(0, 29) == 0;
        std::int32_t index = expected.Range(0, powerup ? 1 : 4);
        kinds.push_back(powerup ? CellType::POWERUP : CellType(index));
    }
    b.Tap({0, 1});
    EXPECT_EQ(b.raised, (Strings{"TimeBonus", "AddScore 6"}));
    EXPECT_EQ((std::vector<CellType>{b.At(0, 1).Type, b.At(1, 1).Type, b.At(2, 1).Type}), kinds);
    EXPECT_EQ(b.w.random.NextU64(), expected.NextU64());
}

TEST_F(MatchingTest, CollectedTilesGrowBackFromTheFrameOfTheTap) {
    b.settings.CellGrowDuration = 0.25f;
    b.Paint({"......", "......", "......", "......", "......", "......", "PPP...", "......"});
    const float step = 0.0625f;
    b.Tap({1, 1}, step);
    // 0.25 s in steps of 0.0625 s makes four steps of a quarter, the first taken in the tap's own
    // frame.
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
        for (std::int32_t x = 0; x < 3; ++x)
            EXPECT_FLOAT_EQ(b.At(x, 1).Owner().localScale.x, expected) << x;
        b.Frames(1, step);
    }
    EXPECT_EQ(b.At(0, 1).Owner().localScale, (Vec3{1, 1, 1}));
}

TEST_F(MatchingTest, ATapOnATileStillGrowingBackIsIgnoredNotAMiss) {
    b.settings.CellGrowDuration = 0.25f;
    b.Paint({"......", "......", "......", "......", "......", "......", "PPP...", "......"});
    b.Tap({1, 1});
    b.raised.clear();
    b.Frames(2);
    b.Tap({1, 1}); // its new kind is hardly visible yet
    b.Tap({2, 1});
    EXPECT_TRUE(b.raised.empty());
    EXPECT_FALSE(Turned({1, 1}));
    b.Frames(4);
    ASSERT_EQ(b.At(1, 1).Owner().localScale, (Vec3{1, 1, 1}));
    // The regrown tiles have kinds drawn at random, so the group must be painted again.
    b.Paint({"......", "......", "......", "......", "......", "......", "PPP...", "......"});
    b.Tap({1, 1});
    EXPECT_EQ(b.raised, Strings{"AddScore 6"}) << "at full size it counts again";
}

TEST_F(MatchingTest, AMissFlipsTheTileAboutTheVerticalAxisIn02Seconds) {
    b.Paint({"......", "......", "......", "......", "......", "......", "......", "......"});
    GameObject& tile = b.At(2, 2).Owner();
    const Quat flipped = Quat::Euler(0, 180, 0);
    b.Tap({2, 2});
    b.Frames(3); // 0.1 s of 0.2: half the time, three quarters of the way (quadratic out)
    // Half the time gives 1 - 0.5 * 0.5 = 0.75 of the turn, and 0.75 of 180 degrees is 135.
    EXPECT_NEAR(Angle(tile.localRotation, Quat{}), 135, 0.5);
    Vec3 up = tile.WorldRotation().Rotate({0, 1, 0});
    EXPECT_NEAR(up.y, 1, 1e-5); // a turn about the vertical axis

    // A second miss in mid-flip snaps back and starts a new flip of its own.
    b.Tap({2, 2});
    EXPECT_EQ(b.raised, (Strings{"Missclick", "Missclick"}));
    EXPECT_LT(Angle(tile.localRotation, Quat{}), 0.5);
    // Five of six frames give 1 - 1/36, about 0.972 of the turn or 175 degrees, still 5 short. The
    // sixth must land on 180.
    b.Frames(5);
    EXPECT_GT(Angle(tile.localRotation, flipped), 1);
    b.Frames(1);
    EXPECT_LT(Angle(tile.localRotation, flipped), 0.5);
    b.Frames(10);
    EXPECT_LT(Angle(tile.localRotation, flipped), 0.5); // it stays turned
}

TEST_F(MatchingTest, TapsAreIgnoredUnlessTheRoundRunsUnpaused) {
    b.Paint({"......", "......", "......", "......", "......", "......", "PPP...", "......"});
    auto before = b.Picture();
    // (0, 1) would be a match and (4, 4) a miss, so both outcomes are tried. The pause is lifted
    // before the round is stopped, so that each state has to block the taps by itself.
    b.mode->SetPause(true);
    b.Tap({0, 1});
    b.Tap({4, 4});
    b.mode->SetPause(false);
    b.mode->SetStarted(false);
    b.Tap({0, 1});
    b.Tap({4, 4});
    EXPECT_TRUE(b.raised.empty());
    EXPECT_EQ(b.Picture(), before);
    EXPECT_TRUE(Shrunk().empty());
    for (BoardPoint p : b.mode->matchGrid.Points())
        EXPECT_FALSE(Turned(p));

    // The same tap now scores, which shows that the earlier ones were ignored because of the
    // round's state and not because of the picture.
    b.mode->SetStarted(true);
    b.Tap({0, 1});
    EXPECT_EQ(b.raised, Strings{"AddScore 6"});
}

} // namespace
} // namespace td::test
