/*
 * Runs the leaderboard panel: it slides in, asks the leaderboard bridge for the tables and writes
 * them into text labels. Open clears the old contents and starts the request; the answer reaches
 * Show, which fills the all-time rows and keeps a copy in shown_. The lower rows display either
 * today's or the daily table from that copy, so Choose can switch between them without another
 * request. Bridge answers may come after the panel has closed, so the callbacks check that the
 * screen still exists and is open.
 */
#include "services/LeaderboardScreen.h"

#include "services/sdk/LeaderboardBridge.h"
#include "services/sdk/SdkBridges.h"

namespace td {

namespace {

// The search resumes after the inserted value, so a value that itself contains the mark is not
// expanded again and cannot keep the loop going.
std::string Filled(std::string text, const std::string& name, const std::string& value) {
    const std::string mark = "{" + name + "}";
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

void Set(const Weak<UIText>& label, const std::string& text) {
    if (UIText* t = label.Get()) t->text = text;
}

} // namespace

// Does nothing without a panel or when already open. daily_ is left alone, so the tab chosen last
// is still chosen.
void LeaderboardScreen::Open() {
    UIRect* rect = panel.Get();
    if (!rect || open_) return;
    open_ = true;
    dailyAsked_ = false;
    // A closing slide may still be running: it would move the same position, and its completion
    // would switch the panel off again.
    slide_.Kill();
    rect->Owner().SetActive(true);
    rect->anchoredPosition = parked;
    slide_ = TweenHandle(GetScene()
                             .GetTweens()
                             .To(*rect, &UIRect::anchoredPosition, shown, openDuration)
                             .SetEase(openEase));
    // Old rows and the old copy go before the request, so results of an earlier opening are not
    // shown while loading.
    ClearRows();
    shown_ = LeaderboardTables{};
    MarkTabs();
    Set(status, loadingText);
    Set(dailyStatus, "");
    ILeaderboardBridge* bridge = BridgesOf(GetServices()).leaderboard;
    if (!bridge) {
        Set(status, offlineText);
        return;
    }
    Weak<LeaderboardScreen> self(this);
    // Numbers this opening. If the panel is closed and reopened before the first answer arrives,
    // that answer carries 1 while opened_ is 2, and it is dropped.
    int opened = ++opened_;
    bridge->FetchTables([self, opened](const LeaderboardTables& tables) {
        if (self && self->open_ && self->opened_ == opened) self->Show(tables);
    });
}

// open_ turns false at once, so late answers are ignored during the slide, but the object stays
// active until the slide completes.
void LeaderboardScreen::Close() {
    UIRect* rect = panel.Get();
    if (!rect || !open_) return;
    open_ = false;
    slide_.Kill();
    Weak<UIRect> weak(rect);
    auto& tween = GetScene()
                      .GetTweens()
                      .To(*rect, &UIRect::anchoredPosition, parked, closeDuration)
                      .SetEase(closeEase);
    tween.OnComplete([weak] {
        if (UIRect* r = weak.Get()) r->Owner().SetActive(false);
    });
    slide_ = TweenHandle(tween);
}

// Asks for a daily ticket and raises onDailyReady once one is given. Further presses are ignored
// while an answer is pending.
void LeaderboardScreen::PlayDaily() {
    ILeaderboardBridge* bridge = BridgesOf(GetServices()).leaderboard;
    if (!open_ || dailyAsked_) return;
    if (!bridge) {
        Set(dailyStatus, dailyFailedText);
        return;
    }
    // Set before the request, so that an answer delivered within the call itself still leaves the
    // flag cleared.
    dailyAsked_ = true;
    Set(dailyStatus, dailyWaitText);
    Weak<LeaderboardScreen> self(this);
    bridge->TakeDailyTicket([self](bool given) {
        if (!self) return;
        // Cleared even when the panel has closed, since the request is over either way.
        self->dailyAsked_ = false;
        if (!self->open_) return;
        if (!given) {
            Set(self->dailyStatus, self->dailyFailedText);
            return;
        }
        Set(self->dailyStatus, "");
        self->onDailyReady.Invoke();
    });
}

void LeaderboardScreen::ClearRows() {
    for (auto* rows : {&allTimeRows, &todayRows, &allTimeScores, &todayScores})
        for (auto& row : *rows)
            Set(row, "");
    Set(ownPlace, "");
    Set(dailyPlace, "");
}

// Entries beyond the number of rows are dropped. Score labels of unused rows are not touched here,
// so callers must blank them first.
void LeaderboardScreen::Fill(std::vector<Weak<UIText>>& rows, std::vector<Weak<UIText>>& scores,
                             const auto& entries) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i >= entries.size()) {
            // Index 0 gets here only when there are no entries at all. With five rows and two
            // entries, rows 2 to 4 become blank; with none, row 0 shows emptyRowText.
            Set(rows[i], i == 0 ? emptyRowText : "");
            continue;
        }
        const LeaderboardRow& row = entries[i];
        std::string text = Filled(rowText, "rank", std::to_string(row.rank));
        text = Filled(text, "score", std::to_string(row.score));
        // The name goes in last, so a player name containing "{rank}" or "{score}" is shown as
        // typed.
        Set(rows[i], Filled(text, "name", row.name));
        if (i < scores.size())
            Set(scores[i], Filled(scoreText, "score", std::to_string(row.score)));
    }
}

void LeaderboardScreen::Show(const LeaderboardTables& tables) {
    ClearRows();
    // Offline, the tables are left blank and the status line tells why, adding the waiting count
    // when it is above 0.
    if (tables.offline) {
        std::string text = offlineText;
        if (tables.waiting > 0)
            text += " - " + Filled(waitingText, "waiting", std::to_string(tables.waiting));
        Set(status, text);
        return;
    }
    Set(status, tables.waiting > 0 ? Filled(waitingText, "waiting", std::to_string(tables.waiting))
                                   : std::string());
    // Must come before FillLower, which reads the copy and not the argument.
    shown_ = tables;
    Fill(allTimeRows, allTimeScores, tables.allTime);
    FillLower();
    // Without a rank the unranked text is used and rank and best are not filled in; the name is
    // filled in both cases.
    auto place = [&](const LeaderboardPlace& p, const std::string& ranked,
                     const std::string& unranked) {
        std::string text = p.ranked ? Filled(Filled(ranked, "rank", std::to_string(p.rank)), "best",
                                             std::to_string(p.best))
                                    : unranked;
        return Filled(text, "name", tables.playerName);
    };
    Set(ownPlace, place(tables.allTimePlace, ownRankedText, ownUnrankedText));
    Set(dailyPlace, place(tables.dailyPlace, dailyRankedText, dailyUnrankedText));
}

void LeaderboardScreen::MarkTabs() {
    if (UIText* t = todayTab.Get()) t->color = daily_ ? tabOtherColor : tabChosenColor;
    if (UIText* t = dailyTab.Get()) t->color = daily_ ? tabChosenColor : tabOtherColor;
}

void LeaderboardScreen::FillLower() {
    for (auto* rows : {&todayRows, &todayScores})
        for (auto& row : *rows)
            Set(row, "");
    // Offline or still loading: the rows stay empty, as the other table's do.
    if (shown_.offline) return;
    Fill(todayRows, todayScores, daily_ ? shown_.daily : shown_.today);
}

// Choosing the current tab again does nothing, so its rows are not made to slide twice.
void LeaderboardScreen::Choose(bool daily) {
    if (!open_ || daily == daily_) return;
    daily_ = daily;
    MarkTabs();
    FillLower();
    // The rows come in from the side of the tab chosen.
    if (rowHomes_.empty())
        for (auto* rows : {&todayRows, &todayScores})
            for (auto& row : *rows) {
                // Homes are recorded once, before the first slide moves a row; later positions
                // could be halfway through one.
                UIText* text = row.Get();
                UIRect* rect = text ? text->Owner().GetComponent<UIRect>() : nullptr;
                // A missing label still takes an entry, which keeps the list in step with the loop
                // below.
                rowHomes_.push_back(rect ? rect->anchoredPosition : Vec2{});
            }
    // Slides from a quick earlier switch are stopped before their rows are placed anew.
    for (TweenHandle& slide : rowSlides_)
        slide.Kill();
    rowSlides_.clear();
    std::size_t i = 0;
    for (auto* rows : {&todayRows, &todayScores})
        for (auto& row : *rows) {
            // The index advances before the null check, so a skipped row does not shift the homes
            // of those after it.
            Vec2 home = rowHomes_[i++];
            UIText* text = row.Get();
            UIRect* rect = text ? text->Owner().GetComponent<UIRect>() : nullptr;
            if (!rect) continue;
            // With a home x of 40 and a switchDistance of 300, a row starts at 340 for the daily
            // tab and at -260 for today's.
            rect->anchoredPosition = {home.x + (daily ? switchDistance : -switchDistance), home.y};
            rowSlides_.emplace_back(GetScene()
                                        .GetTweens()
                                        .To(*rect, &UIRect::anchoredPosition, home, switchDuration)
                                        .SetEase(switchEase));
        }
}

} // namespace td
