/*
 * Tests a round's clock and score in a scene built in code, where time passes only through the
 * frames a test runs. The fixture wires a bar, a label and the events to the clock; each test
 * calls the clock or raises an event, then reads back its fields, the interface, and the recorded
 * raises and sounds. With untouched settings the expected numbers rest on a 30 s round, a move
 * every 1.5 s and a countdown from 5 s.
 */
#include "round/GameScoreAndTimer.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

using Kind = RecordingAudio::Call::Kind;

// The bar's colours of the shipped scene, which scenes built in code get too.
const Color kBlue = Color32{58, 186, 236, 255}.ToColor();
const Color kRed = Color32{255, 0, 0, 255}.ToColor();
const Color kOrange = Color32{245, 130, 53, 255}.ToColor();

/// Every raise of any event, with the payload that went with it.
struct RaisedEvents {
    struct Raise {
        std::string name;
        std::int32_t sentInt;
        float sentFloat;
        double time;
    };
    // The events hold a pointer to the monitor member and its lambda captures this, so the object
    // must stay where it was built; a copy or move would leave the events calling the old one.
    RaisedEvents(const Scene& scene, std::initializer_list<GameEvent*> watched) : events(watched) {
        monitor = [this, &scene](const GameEvent& e, const EventPayload& payload) {
            list.push_back({e.name, payload.sentInt, payload.sentFloat, scene.Time().time});
        };
        for (GameEvent* e : events)
            e->monitor = &monitor;
    }
    ~RaisedEvents() {
        for (GameEvent* e : events)
            e->monitor = nullptr;
    }
    std::vector<Raise> Of(const std::string& name) const {
        std::vector<Raise> out;
        for (auto& r : list)
            if (r.name == name) out.push_back(r);
        return out;
    }
    std::vector<Raise> list;
    std::vector<GameEvent*> events;
    EventMonitor monitor;
};

struct ClockTest : ::testing::Test {
    GameSettings settings; // assets outlive the scene
    GameEvent timeOver, changeGrid, gameOver, timeBonus, scoreBonus;
    TestWorld w;
    UIImage* bar = nullptr;
    UIText* label = nullptr;
    GameScoreAndTimer* clock = nullptr;
    // Last member, so it is destroyed first and unhooks itself while the events and the scene
    // still exist. The names are filled in later, which is early enough: the monitor reads them at
    // the raise.
    RaisedEvents raised{*w.scene, {&timeOver, &changeGrid, &gameOver}};

    ClockTest() {
        timeOver.name = "TimeOver";
        changeGrid.name = "ChangeGrid";
        gameOver.name = "GameOver";
        bar = &w.scene->CreateObject("Bar").AddComponent<UIImage>();
        bar->color = kBlue;
        auto& text = w.scene->CreateObject("Score");
        text.AddComponent<UIRect>();
        label = &text.AddComponent<UIText>();
        label->text = "0";
        clock = &w.scene->CreateObject("Round").AddComponent<GameScoreAndTimer>();
        clock->TimeOver = &timeOver;
        clock->ChangeGrid = &changeGrid;
        clock->GameOver = &gameOver;
        clock->TimeBonus = &timeBonus;
        clock->ScoreBonus = &scoreBonus;
        clock->bar = bar;
        clock->scoreTxt = label;
        // Loaded only now, so that the clock comes up with its events, bar and label already set.
        w.Load();
    }
    /// Frames of 0.25 s, a step that adds up exactly.
    void Run(float seconds, float step = 0.25f) { w.Frames(int(seconds / step + 0.5f), step); }
    // The variation must match exactly: without one, only plays that named none are counted.
    int Plays(const std::string& group, const std::string& variation = {}) const {
        int n = 0;
        for (auto& c : w.audio.Calls())
            if (c.kind == Kind::Play && c.name == group && c.variation == variation) ++n;
        return n;
    }
    int Stops(const std::string& group) const {
        int n = 0;
        for (auto& c : w.audio.Calls())
            if (c.kind == Kind::Stop && c.name == group) ++n;
        return n;
    }
    Color BarColor() const { return bar->color; }
};

// The idle frames show that the time is not counted down before Init. They also shift the scene's
// time by 2 s, which the last move's expected time includes.
TEST_F(ClockTest, IdleUntilInitThenCountsDownWarnsOnceAndTimesOutOnce) {
    Run(2);
    EXPECT_FLOAT_EQ(clock->roundTimer, 99);
    EXPECT_TRUE(raised.list.empty());

    clock->Init(settings);
    Run(0.25f);
    EXPECT_FLOAT_EQ(bar->fillAmount, 29.75f / 30);
    Run(24.5f); // 5.25 s left: not yet in the countdown
    EXPECT_EQ(BarColor(), kBlue);
    EXPECT_EQ(Plays("clock countdown"), 0);
    Run(0.25f); // lands exactly on 5
    EXPECT_EQ(BarColor(), kRed);
    EXPECT_EQ(Plays("clock countdown"), 1);

    Run(4.75f);
    EXPECT_TRUE(clock->running);
    EXPECT_TRUE(raised.Of("TimeOver").empty());
    Run(0.25f); // 0 left; the accumulator would fire in this frame too
    EXPECT_FALSE(clock->running);
    EXPECT_EQ(raised.Of("TimeOver").size(), 1u);
    EXPECT_EQ(Stops("clock countdown"), 1);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0);
    // Moves at 1.5, 3.0 ... 28.5 s; none in the frame of the time-out.
    auto moves = raised.Of("ChangeGrid");
    // 28.5 / 1.5 = 19; a twentieth would fall due at 30 s.
    ASSERT_EQ(moves.size(), 19u);
    EXPECT_DOUBLE_EQ(moves.back().time, 2 + 28.5);

    Run(3);
    EXPECT_EQ(raised.Of("TimeOver").size(), 1u);
    EXPECT_EQ(Plays("clock countdown"), 1);
    EXPECT_FLOAT_EQ(clock->roundTimer, 0);
}

// With 0.25 s frames the accumulator first passes 1.3 s at 1.5 s. The event's sentFloat is the
// time left in that same frame, 30 - 1.5 = 28.5.
TEST_F(ClockTest, ChangeGridCarriesTheRemainingTimeAndDropsTheOvershoot) {
    settings.TimeBetweenMoves = 1.3f;
    clock->Init(settings);
    Run(3);
    auto moves = raised.Of("ChangeGrid");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves[0].time, 1.5);
    EXPECT_FLOAT_EQ(moves[0].sentFloat, 28.5f);
    // Reset to 0 at 1.5 s, not to the 0.2 s overshoot (which would fire at 2.75 s).
    EXPECT_DOUBLE_EQ(moves[1].time, 3.0);
    EXPECT_FLOAT_EQ(moves[1].sentFloat, 27.0f);
}

// Init leaves the accumulator alone. The first round ends with 1.0 s in it, not 1.25 s, since the
// frame that times out adds nothing; the next round then needs two frames, 1.0 + 0.25 + 0.25 =
// 1.5, for its first move.
TEST_F(ClockTest, TheMoveAccumulatorCarriesIntoTheNextRound) {
    settings.MaxRoundTime = 4.25f;
    clock->Init(settings);
    Run(4.25f); // moves at 1.5 and 3.0; times out with 1.0 s accumulated
    ASSERT_FALSE(clock->running);
    ASSERT_EQ(raised.Of("ChangeGrid").size(), 2u);
    EXPECT_FLOAT_EQ(clock->timer, 1.0f);

    clock->Init(settings);
    Run(0.25f);
    EXPECT_EQ(raised.Of("ChangeGrid").size(), 2u);
    Run(0.25f);
    EXPECT_EQ(raised.Of("ChangeGrid").size(), 3u);
}

TEST_F(ClockTest, ANewScoreCountsOnFromWhereTheLabelIs) {
    std::vector<std::string> shown;
    auto frame = [&] {
        w.Frames(1, 0.05f);
        shown.push_back(label->text);
    };
    clock->AddScore(3);
    frame(); // begins
    frame();
    frame();
    // The second score has to arrive while the first count-up is unfinished, or its starting point
    // would not show.
    ASSERT_EQ(label->text, "2");
    clock->AddScore(3);
    frame(); // the second count-up begins from the label's 2, not from 0 or 3
    EXPECT_EQ(label->text, "2");
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_EQ(label->text, "6");
    EXPECT_EQ(clock->score, 6);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(),
                               [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); }));
    EXPECT_EQ(Plays("match"), 2);
}

// A miss takes 3 s but stops at 0, so 2 becomes 0. Only 7 to 4 crosses the threshold; exactly 5
// already counts as inside and gives no warning.
TEST_F(ClockTest, AMissCostsTimeAndWarnsOnlyWhenItCrossesIntoTheCountdown) {
    struct Case {
        float before, after;
        bool danger;
    } cases[] = {{7, 4, true}, {2, 0, false}, {4, 1, false}, {5, 2, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.before);
        w.audio.Clear();
        // Set before Init, which leaves the colour alone, so a missing warning shows as red.
        bar->color = kRed;
        clock->Init(settings);
        clock->roundTimer = c.before;
        clock->MissClicked();
        EXPECT_FLOAT_EQ(clock->roundTimer, c.after);
        EXPECT_EQ(BarColor(), c.danger ? kOrange : kRed);
        EXPECT_EQ(Plays("clock countdown"), c.danger ? 1 : 0);
        EXPECT_EQ(w.audio.Calls().back(),
                  (RecordingAudio::Call{Kind::Play, "Effects", "match_negative", 1.0f, 1.0f}));
        // Counted after the miss: one that uses up the time ends the round in the next frame.
        std::size_t timeOuts = raised.Of("TimeOver").size();
        Run(0.25f);
        EXPECT_EQ(raised.Of("TimeOver").size(), timeOuts + (c.after == 0 ? 1 : 0));
        Run(0.5f); // no red over the orange: the threshold was crossed by the miss
        EXPECT_EQ(BarColor(), c.danger ? kOrange : kRed);
    }
}

// 25 + 10 stops at the full 30 s, while 3 + 10 gives 13. The whole call list is compared, so the
// countdown sound is stopped even at 25 s, outside the countdown.
TEST_F(ClockTest, ATimeTileAddsTimeUpToTheRoundLengthAndCalmsTheBar) {
    struct Case {
        float before, after;
    } cases[] = {{25, 30}, {3, 13}};
    for (auto& c : cases) {
        w.audio.Clear();
        bar->color = kRed;
        clock->Init(settings);
        clock->roundTimer = c.before;
        clock->TimeCellCollected();
        EXPECT_FLOAT_EQ(clock->roundTimer, c.after);
        EXPECT_EQ(BarColor(), kBlue);
        EXPECT_EQ(w.audio.Calls(), (std::vector<RecordingAudio::Call>{
                                       {Kind::Play, "Effects", "bonus_time", 1.0f, 1.0f},
                                       {Kind::Stop, "clock countdown", "", 1.0f, std::nullopt}}));
    }
}

// Raises the events instead of calling the clock's methods. One event linked as both gives the 10
// s and the 9 points in a single raise.
TEST_F(ClockTest, ItAnswersTheTileEventsItLinksToWhileEnabled) {
    struct Case {
        const char* what;
        GameEvent* raise;
        bool enabled;
        bool oneEventForBoth;
        float timeAfter;
        std::int32_t scoreAfter;
    } cases[] = {
        {"a time tile", &timeBonus, true, false, 20, 0},
        {"a score tile", &scoreBonus, true, false, 10, 9},
        {"a time tile, clock disabled", &timeBonus, false, false, 10, 0},
        {"a score tile, clock disabled", &scoreBonus, false, false, 10, 0},
        {"one event linked as both", &timeBonus, true, true, 20, 9},
    };
    for (const auto& c : cases) {
        // ScoreBonus is changed while the clock is disabled, so that enabling it links to the
        // event now set and no link to the former one remains.
        clock->SetEnabled(false);
        clock->ScoreBonus = c.oneEventForBoth ? &timeBonus : &scoreBonus;
        clock->SetEnabled(c.enabled);
        clock->Init(settings);
        clock->roundTimer = 10;
        clock->score = 0;
        c.raise->Raise();
        EXPECT_FLOAT_EQ(clock->roundTimer, c.timeAfter) << c.what;
        EXPECT_EQ(clock->score, c.scoreAfter) << c.what;
    }
}

// The bonus counts like a match: 3 + 9 = 12, with a second match sound before the bonus sound.
TEST_F(ClockTest, AScoreTileAddsItsBonusWithTheCountUp) {
    clock->Init(settings);
    clock->AddScore(3);
    clock->ScoreCellCollected();
    EXPECT_EQ(clock->score, 12);
    EXPECT_EQ(w.audio.Played(),
              (std::vector<std::string>{"match", "match", "Effects/bonus_color"}));
    EXPECT_EQ(w.audio.Calls().back().pitch, 1.0f);
    Run(0.5f);
    EXPECT_EQ(label->text, "12");
}

TEST_F(ClockTest, AVideoAddsTimeAndRestartsTheClockHalfASecondLater) {
    clock->Init(settings);
    clock->roundTimer = -0.01f;
    clock->running = false;
    bar->color = kRed;
    clock->VideoSuccess();
    EXPECT_FLOAT_EQ(clock->roundTimer, 10.99f);
    w.Frames(10, 0.05f); // the delayed call begins in the first frame, then waits 0.5 s
    EXPECT_FALSE(clock->running);
    w.Frames(1, 0.05f);
    EXPECT_TRUE(clock->running);
    EXPECT_FLOAT_EQ(clock->roundTimer, 10.99f);
    w.Frames(1, 0.05f);
    EXPECT_FLOAT_EQ(clock->roundTimer, 10.94f);
    EXPECT_EQ(BarColor(), kBlue); // 10.94 s left: out of the countdown
    EXPECT_TRUE(w.audio.Calls().empty());
}

// The time after the gain decides. With a tile giving 2 s, 4 becomes 6 and turns calm, while 1
// becomes 3 and 2 becomes 4, both inside the countdown, so their colour stays.
TEST_F(ClockTest, TheBarColourFollowsTheTimeLeftBothWays) {
    // Designer colours and ticking, to show they are the ones used.
    const Color32 calm{1, 2, 3, 255}, countdown{4, 5, 6, 255}, danger{7, 8, 9, 255};
    clock->barNormalColor = calm;
    clock->barCountdownColor = countdown;
    clock->barDangerColor = danger;
    clock->countdownSound = {"ticking", "fast"};
    settings.TimeGainedOnTimerPowerup = 2;
    struct Case {
        const char* what;
        Color32 before;
        float left;
        bool byVideo; // else a time tile
        Color32 after;
    } cases[] = {
        {"a video lifts the time out of the countdown", countdown, -0.01f, true, calm},
        {"a video after a miss's warning", danger, 0, true, calm},
        {"a time tile lifts it out", countdown, 4, false, calm},
        {"a time tile that leaves it inside", countdown, 1, false, countdown},
        {"a time tile that leaves the miss's warning", danger, 2, false, danger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock->Init(settings);
        clock->roundTimer = c.left;
        bar->color = c.before.ToColor();
        if (c.byVideo)
            clock->VideoSuccess();
        else
            clock->TimeCellCollected();
        EXPECT_EQ(BarColor(), c.after.ToColor());
    }

    // Lifted out, the time runs down into the countdown again: the warning comes back.
    w.audio.Clear();
    // Two frames bring 5.5 s down to 5 and warn again. The miss leaves 2 s, so the last 2.5 s run
    // past the time-out, which stops the configured sound.
    clock->Init(settings);
    clock->roundTimer = 5.5f;
    Run(0.5f);
    EXPECT_EQ(BarColor(), countdown.ToColor());
    EXPECT_EQ(Plays("ticking", "fast"), 1);
    clock->MissClicked(); // already inside: no new warning
    EXPECT_EQ(BarColor(), countdown.ToColor());
    Run(2.5f);
    EXPECT_EQ(Stops("ticking"), 1);
}

// Two frames let the delayed restart begin its 0.5 s wait before Finish; the 20 frames afterwards
// last 1 s, long enough for it to show if it still acted.
TEST_F(ClockTest, ARestartStillDueFromAVideoNeverRunsTheClockAfterTheRoundEnded) {
    clock->Init(settings);
    clock->roundTimer = -0.01f;
    clock->running = false;
    clock->VideoSuccess();
    w.Frames(2, 0.05f);
    clock->Finish();
    w.Frames(20, 0.05f);
    EXPECT_FALSE(clock->running);
    EXPECT_TRUE(raised.Of("TimeOver").empty());
}

// The score leaves as sentInt before the field returns to 0. The frames that follow show that the
// unfinished count-up no longer writes to the label.
TEST_F(ClockTest, FinishReportsTheScoreAndStartsTheNextFromZero) {
    clock->Init(settings);
    clock->AddScore(57);
    bar->color = kOrange;
    w.Frames(2, 0.05f); // a count-up still running
    clock->Finish();
    EXPECT_EQ(label->text, "0");
    EXPECT_EQ(BarColor(), kBlue);
    ASSERT_EQ(raised.Of("GameOver").size(), 1u);
    EXPECT_EQ(raised.Of("GameOver")[0].sentInt, 57);
    EXPECT_EQ(clock->score, 0);
    w.Frames(10, 0.05f);
    EXPECT_EQ(label->text, "0");

    clock->AddScore(2);
    w.Frames(10, 0.05f);
    EXPECT_EQ(clock->score, 2);
    EXPECT_EQ(label->text, "2");
}

} // namespace
} // namespace td::test
