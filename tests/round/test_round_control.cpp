#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

/// A board that only remembers what round control asked of it.
struct FakeBoard : ComponentOf<FakeBoard, MatchMode> {
    static constexpr const char* kTypeName = "FakeBoard";
    std::vector<std::string> calls;
    void SetStarted(bool start) override {
        MatchMode::SetStarted(start);
        calls.push_back(start ? "started" : "stopped");
    }
    void SetPause(bool pause) override {
        MatchMode::SetPause(pause);
        calls.push_back(pause ? "paused" : "unpaused");
    }
    void Reset() override {
        started = paused = false;
        calls.push_back("reset");
    }
};

/// Round control, the clock, the popup and a fake board, wired as the shipped scene wires
/// them; frames of 0.05 s.
struct RoundTest : ::testing::Test {
    // The assets outlive the scene, whose listeners deregister from them as it goes.
    GameSettings settings;
    GameEvent timeOver, changeGrid, gameOver;
    TestWorld w;
    FakeBoard* board = nullptr;
    GameScoreAndTimer* clock = nullptr;
    GameManager* manager = nullptr;
    GameObject* popupObject = nullptr;
    Popup* popup = nullptr;
    UIRect* panel = nullptr;
    UIButton* watch = nullptr;
    int watchPresses = 0;
    std::vector<std::pair<double, std::int32_t>> gameOvers; // time, score

    RoundTest() {
        settings.MaxRoundTime = 2;
        board = &w.scene->CreateObject("Board").AddComponent<FakeBoard>();
        board->settings = &settings;

        auto& round = w.scene->CreateObject("Round");
        clock = &round.AddComponent<GameScoreAndTimer>();
        clock->TimeOver = &timeOver;
        clock->ChangeGrid = &changeGrid;
        clock->GameOver = &gameOver;
        manager = &round.AddComponent<GameManager>();
        manager->scoreAndTimer = clock;
        manager->game = board;

        popupObject = &w.scene->CreateObject("Popup");
        popupObject->AddComponent<UIRect>();
        popupObject->AddComponent<UIGroup>();
        popup = &popupObject->AddComponent<Popup>();
        panel = &w.scene->CreateObject("Panel", popupObject).AddComponent<UIRect>();
        auto& watchObject = w.scene->CreateObject("Watch", &panel->Owner());
        watchObject.AddComponent<UIRect>();
        watch = &watchObject.AddComponent<UIButton>();
        watch->onClick.AddTarget([this] { ++watchPresses; });
        popupObject->SetActive(false);
        popup->game = manager;
        popup->child = panel;
        manager->popup = popupObject;

        auto& listener = round.AddComponent<GameEventListener>();
        listener.eventAndResponses.resize(2);
        listener.eventAndResponses[0].gameEvent = &timeOver;
        listener.eventAndResponses[0].response.AddTarget([this] { manager->CheckGameOver(); });
        listener.eventAndResponses[1].gameEvent = &gameOver;
        listener.eventAndResponses[1].responseForSentInt.AddTarget([this](std::int32_t score) {
            gameOvers.push_back({Now(), score});
        });
        w.Frames(1, 0.05f); // starts: round control takes the board's settings
    }
    double Now() const { return w.scene->Time().time; }
    void Run(float seconds) { w.Frames(int(seconds / 0.05f + 0.5f), 0.05f); }
    /// Runs the round from its start to its first time-out, 2 s later.
    void PlayToTimeOut() {
        while (!popupObject->ActiveSelf() && clock->running)
            w.Frames(1, 0.05f);
    }
    /// The answer bound to VideoSuccess in the shipped scene.
    void VideoWatched() { manager->VideoSuccess(); }
    int Loses() const {
        int n = 0;
        for (auto& p : w.audio.Played())
            n += p == "Effects/lose";
        return n;
    }
};

TEST_F(RoundTest, TheFirstTimeOutOffersTheContinueAndADeclineEndsTheRound) {
    manager->Init();
    EXPECT_EQ(board->calls, (std::vector<std::string>{"started"}));
    EXPECT_FLOAT_EQ(clock->roundTimer, 2); // the board's settings
    clock->AddScore(5);
    PlayToTimeOut();

    ASSERT_TRUE(popupObject->ActiveSelf());
    EXPECT_EQ(popup->State(), PopupState::SlidingIn);
    EXPECT_EQ(panel->anchoredPosition, Popup::kParked);
    EXPECT_FALSE(manager->canWatch);
    EXPECT_TRUE(board->IsPaused());

    Run(0.25f);
    EXPECT_NEAR(panel->anchoredPosition.x, 1500 - 1500 * 1.0876975f, 0.5f); // back-out overshoot
    popup->Close();                                                         // too early: ignored
    EXPECT_EQ(popup->State(), PopupState::SlidingIn);
    Run(0.25f);
    EXPECT_EQ(panel->anchoredPosition, Popup::kHome);
    EXPECT_TRUE(popup->canClick);
    EXPECT_EQ(popup->State(), PopupState::Shown);

    // Called between frames, a slide begins in the next frame: 11 frames to the end.
    popup->Close();
    EXPECT_FALSE(popup->canClick);
    popup->Close(); // a second decline while sliding out: ignored
    Run(0.3f);
    EXPECT_NEAR(panel->anchoredPosition.x, 1500 * -0.0876975f, 0.5f); // back-in wind-up
    EXPECT_EQ(Loses(), 0);
    Run(0.25f);
    EXPECT_FALSE(popupObject->ActiveSelf());
    EXPECT_EQ(popup->State(), PopupState::Hidden);
    EXPECT_TRUE(popup->canClick);
    EXPECT_EQ(Loses(), 1);
    double lost = Now();
    EXPECT_TRUE(gameOvers.empty());
    EXPECT_TRUE(board->IsPaused()); // the time is up: no taps until GameLost resets it

    Run(0.3f);
    ASSERT_EQ(gameOvers.size(), 1u);
    EXPECT_NEAR(gameOvers[0].first - lost, 0.25, 1e-4);
    EXPECT_EQ(gameOvers[0].second, 5);
    EXPECT_EQ(board->calls, (std::vector<std::string>{"started", "paused", "paused", "reset"}));
    EXPECT_FALSE(board->IsStarted());
    EXPECT_EQ(Loses(), 1);
}

TEST_F(RoundTest, AWatchedVideoResumesTheRoundAndTheNextTimeOutEndsItWithoutThePopup) {
    manager->Init();
    PlayToTimeOut();
    float left = clock->roundTimer;
    Run(0.5f);
    ASSERT_EQ(popup->State(), PopupState::Shown);

    VideoWatched();
    EXPECT_FLOAT_EQ(clock->roundTimer, left + 11);
    EXPECT_EQ(popup->State(), PopupState::SlidingOut);
    Run(0.5f);
    EXPECT_TRUE(board->IsPaused());
    EXPECT_FALSE(clock->running);
    Run(0.05f); // the panel is out and the clock runs again, in the same frame
    EXPECT_FALSE(popupObject->ActiveSelf());
    EXPECT_FALSE(board->IsPaused());
    EXPECT_TRUE(clock->running);
    EXPECT_FLOAT_EQ(clock->roundTimer, left + 11);

    while (clock->running)
        w.Frames(1, 0.05f);
    EXPECT_FALSE(popupObject->ActiveSelf());
    EXPECT_EQ(Loses(), 1);
    EXPECT_TRUE(board->IsPaused()); // the time is up: the last 0.25 s take no taps
    EXPECT_EQ(manager->State(), RoundState::Ending);
    Run(0.3f);
    EXPECT_EQ(gameOvers.size(), 1u);
    EXPECT_EQ(manager->State(), RoundState::NoRound);
    EXPECT_EQ(board->calls,
              (std::vector<std::string>{"started", "paused", "unpaused", "paused", "reset"}));
}

// No tap may count while the clock stands: the board takes taps in the very frame the clock
// restarts after a continue, whatever the frame lengths and however long the slide-out lasts.
TEST_F(RoundTest, AfterAContinueTheBoardTakesTapsInTheFrameTheClockRestarts) {
    struct Case {
        const char* name;
        bool reducedMotion;
        std::vector<float> frames; // repeated until the clock runs
    };
    const Case cases[] = {
        {"1/30 s", false, {1.0f / 30}},
        {"1/60 s", false, {1.0f / 60}},
        {"uneven", false, {0.016f, 0.041f, 0.007f, 0.033f}},
        {"1/30 s, reduced motion", true, {1.0f / 30}},
        {"1/60 s, reduced motion", true, {1.0f / 60}},
        {"uneven, reduced motion", true, {0.016f, 0.041f, 0.007f, 0.033f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.scene->GetServices().reducedMotion = c.reducedMotion;
        manager->Init();
        PlayToTimeOut();
        Run(0.5f);
        ASSERT_EQ(popup->State(), PopupState::Shown);
        VideoWatched();
        double watched = w.scene->Time().realTime;
        for (std::size_t i = 0; !clock->running; ++i) {
            ASSERT_LT(i, 1000u);
            EXPECT_TRUE(board->IsPaused())
                << "a tap would count at " << w.scene->Time().realTime - watched << " s";
            w.Frames(1, c.frames[i % c.frames.size()]);
        }
        EXPECT_FALSE(board->IsPaused());
        EXPECT_FALSE(popupObject->ActiveSelf());
        EXPECT_EQ(panel->anchoredPosition, Popup::kParked);
        EXPECT_NEAR(w.scene->Time().realTime - watched, 0.5, 0.05);
        clock->Stop();
        manager->GameLost();
    }
}

TEST_F(RoundTest, EachRoundOffersTheContinueAgainFromTheParkedPosition) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        manager->Init();
        EXPECT_TRUE(manager->canWatch);
        PlayToTimeOut();
        ASSERT_TRUE(popupObject->ActiveSelf());
        EXPECT_EQ(panel->anchoredPosition, Popup::kParked);
        Run(0.5f);
        popup->Close();
        Run(1);
        EXPECT_EQ(gameOvers.size(), std::size_t(round + 1));
    }
}

TEST_F(RoundTest, AVideoDuringTheSlideInDoesNotLetADeclineEndTheRoundAfterwards) {
    manager->Init();
    PlayToTimeOut();
    Run(0.2f);
    VideoWatched();
    Run(0.4f); // the slide-in would have ended here
    EXPECT_FALSE(popup->canClick);
    popup->Close();
    Run(0.2f);
    EXPECT_FALSE(popupObject->ActiveSelf());
    EXPECT_FALSE(board->IsPaused());
    Run(1);
    EXPECT_EQ(Loses(), 0);
    EXPECT_TRUE(gameOvers.empty());
}

TEST_F(RoundTest, ThePopupTakesOneChoiceAndALateVideoIsDroppedWithALogLine) {
    struct Case {
        const char* what;
        float declinedAfter; // seconds after the popup is in; the video comes later
        float videoAfter;
    } cases[] = {
        {"video in the frame after the decline", 0, 0.05f},
        {"video while the panel slides out", 0, 0.3f},
        {"video while the round ends", 0, 0.6f},
        {"video on the menu", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t gameOversBefore = gameOvers.size();
        int losesBefore = Loses();
        std::size_t linesBefore = w.capture.Texts().size();
        manager->Init();
        PlayToTimeOut();
        Run(0.5f);
        ASSERT_EQ(popup->State(), PopupState::Shown);
        EXPECT_TRUE(watch->Click());
        Run(c.declinedAfter);
        popup->Close();
        EXPECT_FALSE(watch->Click()); // the choice is made: the watch control is held back
        Run(c.videoAfter);
        VideoWatched();
        Run(3);
        EXPECT_EQ(gameOvers.size(), gameOversBefore + 1);
        EXPECT_EQ(Loses(), losesBefore + 1);
        EXPECT_FALSE(clock->running);
        EXPECT_FALSE(popupObject->ActiveSelf());
        EXPECT_EQ(manager->State(), RoundState::NoRound);
        auto texts = w.capture.Texts();
        ASSERT_EQ(texts.size(), linesBefore + 1);
        EXPECT_EQ(texts.back().rfind("A video completed with no continue offer", 0), 0u)
            << texts.back();
    }
    EXPECT_EQ(watchPresses, int(std::size(cases)));
}

TEST_F(RoundTest, AVideoDuringTheRoundIsDroppedAndTheOfferStaysForTheTimeOut) {
    manager->Init();
    Run(0.5f);
    VideoWatched(); // no offer stands
    EXPECT_LT(clock->roundTimer, 2);
    PlayToTimeOut();
    EXPECT_TRUE(popupObject->ActiveSelf());
    EXPECT_EQ(manager->State(), RoundState::OfferShown);
}

} // namespace
} // namespace td::test
