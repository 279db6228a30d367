#pragma once
// The player's record over the rounds played on this device, kept in the preferences, and the
// statistics screen that shows it.
//
// Preference keys (32-bit integers, 0 when absent), all written as a round ends:
//   "Stats.Rounds"        rounds played to their end.
//   "Stats.Tiles"         tiles collected in all of them.
//   "Stats.BiggestGroup"  the most tiles collected by one tap.
//   "Stats.Recent.<i>"    i = 0..29: the score of the round counted n (from 0) under i = n % 30,
//                         so the last 30 scores take 30 keys however many rounds are played.
// Counts stop at the largest 32-bit integer rather than wrap. A stored value out of range (a
// damaged or edited file) reads as 0, or for a score as absent, and is overwritten in turn.

#include "board/MatchMode.h"
#include "engine/core/Scene.h"
#include "engine/ui/BarChart.h"
#include "engine/ui/UI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace td {

class IPreferences;

/// The record as stored; Read and Record are its only way in and out of the preferences.
struct PlayerStatistics {
    static constexpr std::int32_t kRecentRounds = 30;
    static constexpr std::int32_t kAveragedRounds = 20;

    std::int32_t rounds = 0;
    std::int64_t tiles = 0;
    std::int32_t biggestGroup = 0;
    /// The last scores, oldest first: at most kRecentRounds.
    std::vector<std::int32_t> recent;

    /// The mean of the last `count` scores (fewer when fewer were played); 0 with none.
    double AverageOfLast(std::int32_t count) const;

    static PlayerStatistics Read(const IPreferences& prefs);
    /// Adds one round that ended with `score`, `tiles` collected, `biggestGroup` the most by
    /// one tap.
    static void Record(IPreferences& prefs, std::int32_t score, std::int32_t tiles,
                       std::int32_t biggestGroup);
};

/// Sits on the board object beside the board component and counts the tiles of each tap the
/// board collects; RecordRound, the answer to GameOver, stores the round with its score and
/// starts the next count. Changes nothing of the board. Main thread only.
class StatisticsKeeper : public ComponentOf<StatisticsKeeper, BoardBehaviour> {
public:
    static constexpr const char* kTypeName = "StatisticsKeeper";

    void OnCollect(MatchCell& tile, bool tapped) override;
    void RecordRound(std::int32_t score);

private:
    std::int32_t tiles_ = 0;
    std::int32_t group_ = 0;
    std::int32_t biggestGroup_ = 0;
};

/// Fills the statistics screen's labels and chart from the stored record on Refresh (bind it
/// where the screen opens). Every reference is optional. Main thread only.
class StatisticsScreen : public ComponentOf<StatisticsScreen> {
public:
    static constexpr const char* kTypeName = "StatisticsScreen";

    // Designer data
    Weak<UIText> roundsText;
    Weak<UIText> bestText;
    Weak<UIText> averageText;
    Weak<UIText> biggestGroupText;
    Weak<UIText> tilesText;
    Weak<BarChart> chart;
    /// Shown in place of the chart before the first round.
    Weak<GameObject> emptyChart;
    /// The preference that holds the best score (the menu's).
    std::string bestScoreKey = "HighScore";
    /// Shown for a value there is none of yet.
    std::string noneText = "-";

    void Refresh();
};

} // namespace td
