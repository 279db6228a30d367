#pragma once
// The game's own leaderboard screen: the all-time and today's top 10, the player's place, and
// the day's board to play. Shown where the game's own leaderboard server stands in for the
// phones' games services.

#include "engine/anim/Tween.h"
#include "engine/core/Scene.h"
#include "engine/data/Binding.h"
#include "engine/data/LiveText.h"
#include "engine/ui/UI.h"

#include <string>
#include <vector>

namespace td {

struct LeaderboardTables;

/// Slides its panel in over the menu and fills the labels from the tables the bridge fetches,
/// each time it opens; "offline" when the server cannot be reached. Every reference is a scene
/// object it does not own. Main thread only.
class LeaderboardScreen : public ComponentOf<LeaderboardScreen> {
public:
    static constexpr const char* kTypeName = "LeaderboardScreen";

    // Designer data
    /// The screen; inactive while closed.
    Weak<UIRect> panel;
    Vec2 parked{1300, 0};
    Vec2 shown{0, 0};
    float openDuration = 0.35f;
    Ease openEase = Ease::OutBack;
    float closeDuration = 0.25f;
    Ease closeEase = Ease::InQuad;
    /// "loading", "offline" or nothing once the tables are in.
    Weak<UIText> status;
    std::vector<Weak<UIText>> allTimeRows;
    /// Beside each row, its score (a column of its own, so that numbers line up).
    std::vector<Weak<UIText>> allTimeScores;
    std::vector<Weak<UIText>> todayRows;
    std::vector<Weak<UIText>> todayScores;
    Weak<UIText> ownPlace;
    Weak<UIText> dailyPlace;
    /// Shown while the day's ticket is asked for, or when none came.
    Weak<UIText> dailyStatus;
    // The texts, with ${rank}, ${name}, ${score}, ${best} and ${waiting} filled in.
    std::string loadingText = "Loading...";
    std::string offlineText = "Offline";
    LiveText offlineWaitingText = std::string("Offline - rounds waiting to be sent: ${waiting}");
    LiveText rowText = std::string("${rank}. ${name}");
    LiveText scoreText = std::string("${score}");
    std::string emptyRowText = "-";
    LiveText ownRankedText = std::string("${name}: #${rank}, best ${best}");
    LiveText ownUnrankedText = std::string("${name}: no ranked round yet");
    LiveText dailyRankedText = std::string("Today's board: #${rank}, best ${best}");
    std::string dailyUnrankedText = "Today's board: not played yet";
    LiveText waitingText = std::string("Rounds waiting to be sent: ${waiting}");
    std::string dailyWaitText = "Getting today's board...";
    std::string dailyFailedText = "Today's board needs the network";
    /// Run when the day's ticket is in: the screen closes and the round starts.
    Binding<> onDailyReady;

    void Open();
    void Close();
    /// Takes a ticket for the day's board, then runs onDailyReady.
    void PlayDaily();
    bool IsOpen() const { return open_; }

private:
    void Show(const LeaderboardTables& tables);
    void ClearRows();
    void Fill(std::vector<Weak<UIText>>& rows, std::vector<Weak<UIText>>& scores,
              const auto& entries);
    /// Bumped on each open, so that the answer to an earlier one is dropped.
    int opened_ = 0;
    bool open_ = false;
    bool dailyAsked_ = false;
    TweenHandle slide_;
};

} // namespace td
