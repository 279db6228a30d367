/*
 * Keeps the player's lifetime record in the preferences and shows it. During a round the keeper
 * counts collected tiles in memory; at the end RecordRound passes the totals to Record, which
 * updates the stored keys, and clears them for the next round. Refresh later reads the record back
 * afresh, so the keeper and the screen share nothing but the preferences.
 */
#include "round/Statistics.h"

#include "engine/core/Preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace td {

namespace {

constexpr const char* kRoundsKey = "Stats.Rounds";
constexpr const char* kTilesKey = "Stats.Tiles";
constexpr const char* kBiggestGroupKey = "Stats.BiggestGroup";
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

std::string RecentKey(std::int32_t slot) {
    return "Stats.Recent." + std::to_string(slot);
}

std::int32_t Count(const IPreferences& prefs, const char* key) {
    return std::max(prefs.GetInt(key), 0);
}

// The sum is taken in 64 bits and then capped, so 2147483647 plus 1 stays 2147483647. A negative b
// adds nothing.
std::int32_t Plus(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::min<std::int64_t>(std::int64_t(a) + std::max(b, 0), kMost));
}

} // namespace

// With scores 10, 20, 60 and a count of 2, the result is (20 + 60) / 2 = 40. A negative count is
// treated as 0.
double PlayerStatistics::AverageOfLast(std::int32_t count) const {
    const auto n = std::min<std::size_t>(std::size_t(std::max(count, 0)), recent.size());
    if (n == 0) return 0;
    // 64 bits, because a few large 32-bit scores could overflow a 32-bit sum.
    std::int64_t sum = 0;
    for (auto it = recent.end() - std::ptrdiff_t(n); it != recent.end(); ++it)
        sum += *it;
    return double(sum) / double(n);
}

PlayerStatistics PlayerStatistics::Read(const IPreferences& prefs) {
    PlayerStatistics stats;
    stats.rounds = Count(prefs, kRoundsKey);
    stats.tiles = Count(prefs, kTilesKey);
    stats.biggestGroup = Count(prefs, kBiggestGroupKey);
    const std::int32_t kept = std::min(stats.rounds, kRecentRounds);
    // Walks the round numbers, not the slots, to get the oldest score first: with 32 rounds, i
    // runs from 2 to 31 and reads slots 2 to 29, then 0 and 1.
    for (std::int32_t i = stats.rounds - kept; i < stats.rounds; ++i) {
        const std::string key = RecentKey(i % kRecentRounds);
        const std::int32_t score = prefs.GetInt(key);
        // An absent key also reads as 0, so HasKey is what tells it from a real score of 0.
        // Skipped slots leave recent shorter than kept.
        if (prefs.HasKey(key) && score >= 0) stats.recent.push_back(score);
    }
    return stats;
}

void PlayerStatistics::Record(IPreferences& prefs, std::int32_t score, std::int32_t tiles,
                              std::int32_t biggestGroup) {
    // Read before anything is written, as it picks the slot: with 34 rounds stored, the new score
    // goes to slot 4, over the oldest one.
    const std::int32_t rounds = Count(prefs, kRoundsKey);
    // At the top of the count the newest score takes the last slot again.
    const std::int32_t slot = std::min(rounds, kMost - 1) % kRecentRounds;
    prefs.SetInt(RecentKey(slot), std::max(score, 0));
    prefs.SetInt(kTilesKey, Plus(Count(prefs, kTilesKey), tiles));
    if (biggestGroup > Count(prefs, kBiggestGroupKey)) prefs.SetInt(kBiggestGroupKey, biggestGroup);
    // Last: a round is counted once its score is in place.
    prefs.SetInt(kRoundsKey, Plus(rounds, 1));
}

void StatisticsKeeper::OnCollect(MatchCell&, bool tapped) {
    // The tapped tile must be reported first in its group. Calls with true, false, false, true
    // give group sizes 1, 2, 3, 1 and a biggest group of 3.
    if (tapped) group_ = 0;
    ++group_;
    tiles_ = Plus(tiles_, 1);
    biggestGroup_ = std::max(biggestGroup_, group_);
}

void StatisticsKeeper::RecordRound(std::int32_t score) {
    PlayerStatistics::Record(*GetServices().prefs, score, tiles_, biggestGroup_);
    tiles_ = group_ = biggestGroup_ = 0;
}

void StatisticsScreen::Refresh() {
    const IPreferences& prefs = *GetServices().prefs;
    const PlayerStatistics stats = PlayerStatistics::Read(prefs);
    auto show = [](const Weak<UIText>& label, const std::string& text) {
        if (auto* l = label.Get()) l->text = text;
    };
    const bool played = stats.rounds > 0;
    show(roundsText, std::to_string(stats.rounds));
    show(bestText,
         prefs.HasKey(bestScoreKey) ? std::to_string(prefs.GetInt(bestScoreKey)) : noneText);
    show(averageText,
         stats.recent.empty()
             ? noneText
             : std::to_string(std::lround(stats.AverageOfLast(PlayerStatistics::kAveragedRounds))));
    show(biggestGroupText, played ? std::to_string(stats.biggestGroup) : noneText);
    show(tilesText, std::to_string(stats.tiles));
    if (auto* c = chart.Get()) c->SetValues(stats.recent);
    if (auto* empty = emptyChart.Get()) empty->SetActive(stats.recent.empty());
}

} // namespace td
