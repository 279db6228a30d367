#pragma once
// The game's own leaderboard screen: the all-time top 10, today's top 10 or the day's board's
// (two tabs), the player's place, and the day's board to play. Shown where the game's own
// leaderboard server stands in for the phones' games services.

#include "engine/anim/Tween.h"
#include "engine/core/Scene.h"
#include "engine/data/Binding.h"
#include "engine/ui/UI.h"
#include "services/sdk/LeaderboardBridge.h"

#include <string>
#include <vector>

namespace td {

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
    /// The lower table's rows: today's top 10, or the day's board's when its tab is chosen.
    std::vector<Weak<UIText>> todayRows;
    std::vector<Weak<UIText>> todayScores;
    /// The lower table's tabs; the chosen one is drawn in tabChosenColor.
    Weak<UIText> todayTab;
    Weak<UIText> dailyTab;
    Color tabChosenColor{1, 1, 1, 1};
    Color tabOtherColor{0.5f, 0.55f, 0.62f, 1};
    /// A tab chosen slides its rows in from this far to the side, for this long.
    float switchDistance = 160;
    float switchDuration = 0.22f;
    Ease switchEase = Ease::OutQuad;
    Weak<UIText> ownPlace;
    Weak<UIText> dailyPlace;
    /// Shown while the day's ticket is asked for, or when none came.
    Weak<UIText> dailyStatus;
    // The texts, with {rank}, {name}, {score}, {best} and {waiting} filled in.
    std::string loadingText = "Loading...";
    std::string offlineText = "Offline";
    std::string rowText = "{rank}. {name}";
    std::string scoreText = "{score}";
    std::string emptyRowText = "-";
    std::string ownRankedText = "{name}: #{rank}, best {best}";
    std::string ownUnrankedText = "{name}: no ranked round yet";
    std::string dailyRankedText = "Today's board: #{rank}, best {best}";
    std::string dailyUnrankedText = "Today's board: not played yet";
    std::string waitingText = "{waiting} rounds wait to be sent";
    std::string dailyWaitText = "Getting today's board...";
    std::string dailyFailedText = "Today's board needs the network";
    /// Run when the day's ticket is in: the screen closes and the round starts.
    Binding<> onDailyReady;

    void Open();
    void Close();
    /// Takes a ticket for the day's board, then runs onDailyReady.
    void PlayDaily();
    bool IsOpen() const { return open_; }
    /// Chooses the lower table's tab: today's ranked rounds, or the day's board.
    void ShowToday() { Choose(false); }
    void ShowDaily() { Choose(true); }
    bool ShowingDaily() const { return daily_; }

private:
    void Show(const LeaderboardTables& tables);
    void ClearRows();
    void Choose(bool daily);
    void FillLower();
    void MarkTabs();
    void Fill(std::vector<Weak<UIText>>& rows, std::vector<Weak<UIText>>& scores,
              const auto& entries);
    /// Bumped on each open, so that the answer to an earlier one is dropped.
    int opened_ = 0;
    bool open_ = false;
    bool dailyAsked_ = false;
    bool daily_ = false;
    /// The tables last shown, so that a tab shows its table without asking the server again.
    LeaderboardTables shown_;
    TweenHandle slide_;
    std::vector<TweenHandle> rowSlides_;
    /// Where each lower row rests (read once), so that a slide cut short ends there.
    std::vector<Vec2> rowHomes_;
};

} // namespace td
