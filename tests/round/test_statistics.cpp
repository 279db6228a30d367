/*
 * Tests the stored player statistics and the chart that draws a row of values. The statistics go
 * through preferences held in memory, written by Record and read back whole by Read, so each test
 * can also damage or preset single keys. The chart is asked for its bars directly, without drawing
 * a frame.
 */
#include "engine/core/Preferences.h"
#include "engine/ui/BarChart.h"
#include "round/Statistics.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <limits>

namespace td::test {
namespace {

// Scores equal their round number, so the expected values can be worked out: after 31 rounds the
// kept scores are 2 to 31, and the last 20, 12 to 31, average 21.5. The group sizes i % 7 peak at
// 6 from the sixth round on.
TEST(PlayerStatistics, KeepsTheLastThirtyScoresInOrderAndAveragesTheLastTwenty) {
    struct Case {
        int rounds;
        std::size_t kept;
        double average; // of the last 20, scores being 1, 2, 3, ...
    } cases[] = {{0, 0, 0},      {1, 1, 1},      {20, 20, 10.5},
                 {30, 30, 20.5}, {31, 30, 21.5}, {75, 30, 65.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rounds);
        MemoryPreferences prefs;
        for (int i = 1; i <= c.rounds; ++i)
            PlayerStatistics::Record(prefs, i, 2, i % 7);
        PlayerStatistics stats = PlayerStatistics::Read(prefs);
        EXPECT_EQ(stats.rounds, c.rounds);
        EXPECT_EQ(stats.tiles, 2 * c.rounds);
        EXPECT_EQ(stats.biggestGroup, c.rounds >= 6 ? 6 : c.rounds);
        ASSERT_EQ(stats.recent.size(), c.kept);
        for (std::size_t i = 0; i < c.kept; ++i)
            EXPECT_EQ(stats.recent[i], c.rounds - int(c.kept) + int(i) + 1);
        EXPECT_DOUBLE_EQ(stats.AverageOfLast(PlayerStatistics::kAveragedRounds), c.average);
        // Thirty-odd small keys however long one plays.
        EXPECT_LE(prefs.Values().size(), 33u);
    }
}

// A negative count reads as 0, and a negative or missing score is left out, so one of three
// remains. At the top, kTop - 1 + 5 stops at kTop instead of overflowing, and the newest score is
// still found although the round count cannot grow.
TEST(PlayerStatistics, DamagedValuesReadAsNoneAndCountsStopAtTheTop) {
    MemoryPreferences prefs;
    prefs.SetInt("Stats.Rounds", 3);
    prefs.SetInt("Stats.Tiles", -40);
    prefs.SetInt("Stats.Recent.0", 10);
    prefs.SetInt("Stats.Recent.1", -5); // edited by hand
    // Stats.Recent.2 lost
    PlayerStatistics stats = PlayerStatistics::Read(prefs);
    EXPECT_EQ(stats.tiles, 0);
    EXPECT_EQ(stats.recent, std::vector<std::int32_t>{10});

    constexpr auto kTop = std::numeric_limits<std::int32_t>::max();
    prefs.SetInt("Stats.Rounds", kTop);
    prefs.SetInt("Stats.Tiles", kTop - 1);
    PlayerStatistics::Record(prefs, 7, 5, 5);
    EXPECT_EQ(prefs.GetInt("Stats.Rounds"), kTop);
    EXPECT_EQ(prefs.GetInt("Stats.Tiles"), kTop);
    EXPECT_EQ(PlayerStatistics::Read(prefs).recent.back(), 7);
}

// Three bars share 300 units without a gap, so each is 100 wide, around a centre at 0. With 100 as
// the tallest value in a height of 100, 50 gives 50, and 0 is raised to the floor of 4.
TEST(BarChart, ScalesTheBarsToTheTallestAndShowsTheNewestLast) {
    TestWorld w;
    auto& o = w.scene->CreateObject("Chart");
    auto& rect = o.AddComponent<UIRect>();
    rect.size = {300, 100};
    auto& chart = o.AddComponent<BarChart>();
    chart.bars = 3;
    chart.gap = 0;
    chart.floor = 4;
    chart.color = {1, 0, 0, 1};
    chart.lastColor = {0, 0, 1, 1};
    EXPECT_TRUE(chart.Bars(rect).empty());
    chart.SetValues({99, 0, 50, 100}); // the oldest does not fit
    auto bars = chart.Bars(rect);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FLOAT_EQ(bars[0].max.y - bars[0].min.y, 4); // 0: a sliver
    EXPECT_FLOAT_EQ(bars[1].max.y - bars[1].min.y, 50);
    EXPECT_FLOAT_EQ(bars[2].max.y - bars[2].min.y, 100); // the tallest reaches the top
    EXPECT_FLOAT_EQ(bars[0].min.x, -150);
    EXPECT_FLOAT_EQ(bars[2].max.x, 150);
    EXPECT_FLOAT_EQ(bars[0].min.y, -50);
    EXPECT_EQ(bars[1].color.r, 1);
    EXPECT_EQ(bars[2].color.b, 1);
}

} // namespace
} // namespace td::test
