/*
 * Drives a TransitionHandler through whole menu transitions in 0.05 s frames and checks where
 * bars, panels, camera and menu group stand at set times. The fixture builds the scene, points the
 * handler at its parts and journals what comes out: a monitor shared by both events fills raised,
 * and Frame copies newly played sounds with their time. Tests bring the menu up first, then call a
 * transition and advance the clock. A call made between frames starts its timeline in the next
 * one, so t0 is then Now() + kStep and reaching a timeline time takes one extra frame.
 */
#include "menus/TransitionHandler.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// The sampled times, such as 0.85 or 1.15, are whole multiples of this step (17 and 23 frames), so
// a frame lands on each of them. Another step would have to divide them as well.
constexpr float kStep = 0.05f;

/// The bars, the menu panels in their group, the main camera and the handler, as the shipped
/// scene lays them out; frames of 0.05 s.
struct TransitionTest : ::testing::Test {
    GameEvent mainMenuShown, startGame; // assets outlive the scene
    // The events keep only the address of this object, so it is a member declared ahead of w and
    // still exists while the scene is torn down.
    EventMonitor monitor;
    TestWorld w;
    UIRect *topBlue, *bottomBlue, *topMenu, *topMenuChild, *bottomMenu;
    UIGroup* group = nullptr;
    Camera* camera = nullptr;
    TransitionHandler* handler = nullptr;
    struct Raise {
        std::string name;
        double time;
        bool sentBool;
        std::int32_t sentInt;
        float cameraSize;
    };
    std::vector<Raise> raised;
    /// Each sound with the time it started.
    std::vector<std::pair<double, std::string>> sounds;

    TransitionTest() {
        mainMenuShown.name = "MainMenuShown";
        startGame.name = "StartGame";
        // Differs from the scores used below, so a raised 0 cannot be this preset value.
        mainMenuShown.sentInt = -1;
        camera = &w.scene->CreateObject("Camera").AddComponent<Camera>();
        camera->orthographicSize = 9.6f;
        auto& screen = w.scene->CreateObject("Screen");
        auto rect = [&](const char* name, GameObject& parent, Vec2 at) {
            auto& r = w.scene->CreateObject(name, &parent).AddComponent<UIRect>();
            r.anchoredPosition = at;
            return &r;
        };
        topBlue = rect("TopBlue", screen, {0, 400});
        bottomBlue = rect("BottomBlue", screen, {0, -400});
        auto& menu = w.scene->CreateObject("MenuCanvas", &screen);
        group = &menu.AddComponent<UIGroup>();
        // Neither 0 nor 1, so a test can tell an alpha that start-up left alone from the 1 that
        // the show sets.
        group->alpha = 0.5f;
        topMenu = rect("TopMenu", menu, {});
        topMenuChild = rect("TopMenuChild", topMenu->Owner(), {});
        bottomMenu = rect("BottomMenu", menu, {});
        handler = &w.scene->CreateObject("Transitions").AddComponent<TransitionHandler>();
        handler->MainMenuShown = &mainMenuShown;
        handler->StartGame = &startGame;
        handler->topBlue = topBlue;
        handler->bottomBlue = bottomBlue;
        handler->topMenu = topMenu;
        handler->topMenuChild = topMenuChild;
        handler->bottomMenu = bottomMenu;
        handler->menuCanvas = group;
        // Reads the camera during the raise, so cameraSize is the zoom at that moment and not at
        // the end of the test's run. Serving both events, it keeps raised as one list in the order
        // of raising.
        monitor = [this](const GameEvent& e, const EventPayload& payload) {
            raised.push_back(
                {e.name, Now(), payload.sentBool, payload.sentInt, camera->orthographicSize});
        };
        mainMenuShown.monitor = startGame.monitor = &monitor;
    }
    double Now() const { return w.scene->Time().time; }
    void Frame() {
        // Calls from this index on were made during this frame. A sound played between two Frame
        // calls is already counted here and does not reach sounds.
        std::size_t before = w.audio.Calls().size();
        w.Frames(1, kStep);
        for (std::size_t i = before; i < w.audio.Calls().size(); ++i)
            sounds.push_back({Now(), w.audio.Calls()[i].variation});
    }
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame count, so a quotient that float division leaves
        // just under a whole number does not lose a frame: 1.15 s gives 23.
        for (int i = int(seconds / kStep + 0.5f); i > 0; --i)
            Frame();
    }
    // True only with both flags off; a single flag that is on makes it false.
    bool Inert() const { return !group->interactable && !group->blocksRaycasts; }
    /// Runs start-up and the first show to its end; returns when the show began.
    double ToMenu() {
        Frame(); // start-up
        Run(0.5f);
        double shown = Now();
        Run(1.15f);
        return shown;
    }
    std::vector<std::string> SoundsSince(double from) const {
        std::vector<std::string> out;
        // The tolerance keeps a sound that starts exactly at from, even if the two times differ in
        // their last digits.
        for (auto& [t, name] : sounds)
            if (t >= from - 1e-9) out.push_back(name);
        return out;
    }
};

TEST_F(TransitionTest, StartUpParksTheMenuAndShowsItHalfASecondLater) {
    Frame();
    EXPECT_TRUE(Inert());
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    EXPECT_EQ(topMenu->anchoredPosition, (Vec2{-1300, 0}));
    EXPECT_EQ(topMenuChild->anchoredPosition, (Vec2{750, 0}));
    EXPECT_EQ(bottomMenu->anchoredPosition, (Vec2{1500, 0}));
    EXPECT_EQ(topBlue->anchoredPosition, (Vec2{0, 400}));
    EXPECT_FALSE(topMenuChild->Owner().ActiveSelf());
    double started = Now();

    // Nine frames, one short of the show: neither a sound nor a change of alpha may come early.
    Run(0.45f);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    Run(0.05f); // 0.5 s: the show begins
    EXPECT_FLOAT_EQ(group->alpha, 1);
    // Nothing can be tapped until 1.65 s after start-up.
    while (Now() < started + 1.65 - 1e-6) {
        // 1.65 s is the 0.5 s wait plus the 1.15 s show. The check comes before each frame, so the
        // last state tested here is the one at 1.60 s.
        EXPECT_TRUE(Inert()) << Now();
        Frame();
    }
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_EQ(SoundsSince(0),
              (std::vector<std::string>{"swoosh_blue bar_closed", "swoosh_interface & icons",
                                        "swoosh_interface & icons"}));
    EXPECT_FLOAT_EQ(camera->orthographicSize, 3.2f);
    EXPECT_TRUE(raised.empty()); // MainMenuShown is not raised at start-up
}

TEST_F(TransitionTest, TheShowSequenceFollowsItsTimetable) {
    Frame();
    Run(0.5f);
    double t0 = Now();
    struct Sample {
        float at;
        // A function, because the value has to be read when the clock reaches at, not when the
        // table is built.
        std::function<float()> value;
        float expected;
        const char* what;
    } samples[] = {
        // in time order
        // bars: quadratic-out over 0.25 s
        {0.10f, [&] { return topBlue->anchoredPosition.y; }, 400 - 250 * 0.64f, "top bar"},
        // quadratic-in zoom over 0.5 s
        {0.25f, [&] { return camera->orthographicSize; }, 9.6f - 6.4f * 0.25f, "camera"},
        {0.25f, [&] { return bottomBlue->anchoredPosition.y; }, -150, "bottom bar"},
        {0.50f, [&] { return camera->orthographicSize; }, 3.2f, "camera end"},
        // panels: back-out from 0.5 s over 0.4 s, overshooting at the midpoint
        {0.70f, [&] { return topMenu->anchoredPosition.x; }, -1300 + 1300 * 1.0876975f, "top"},
        {0.70f, [&] { return bottomMenu->anchoredPosition.x; }, 1500 - 1500 * 1.0876975f, "bottom"},
        {0.85f, [&] { return topMenuChild->Owner().ActiveSelf() ? 1.0f : 0.0f; }, 0, "child"},
        {0.90f, [&] { return topMenuChild->Owner().ActiveSelf() ? 1.0f : 0.0f; }, 1, "child on"},
        {0.90f, [&] { return topMenu->anchoredPosition.x; }, 0, "top end"},
        {1.10f, [&] { return group->interactable ? 1.0f : 0.0f; }, 0, "still inert"},
        {1.15f, [&] { return topMenuChild->anchoredPosition.x; }, 0, "child end"},
        {1.15f, [&] { return group->interactable ? 1.0f : 0.0f; }, 1, "interactable"},
    };
    // Time only moves forward, so an entry placed after a later one would be read too late;
    // entries with equal times share a frame. For the top bar, 0.10 s is 0.4 of its 0.25 s, and 1
    // - 0.6 * 0.6 = 0.64 of the 250 units puts it at 240. At 0.70 s the top panel stands near 114,
    // past its goal of 0.
    for (auto& s : samples) {
        while (Now() < t0 + s.at - 1e-6)
            Frame();
        EXPECT_NEAR(s.value(), s.expected, 0.01f) << s.what << " at " << s.at;
    }
    std::vector<double> starts;
    for (auto& [t, name] : sounds)
        starts.push_back(t - t0);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 0.0, 1e-6);
    EXPECT_NEAR(starts[1], 0.5, 1e-6);
    EXPECT_NEAR(starts[2], 0.9, 1e-6);
}

TEST_F(TransitionTest, PlayHidesTheMenuAtOnceAndStartsTheGameOneSecondLater) {
    ToMenu();
    handler->TransitionFromMainMenuToGame();
    EXPECT_TRUE(Inert());
    double t0 = Now() + kStep; // called between frames: the sequence begins in the next one
    // Six frames reach 0.25 on the timeline, since the first plays its time 0. The panels are out
    // by then, while the menu's alpha and the camera have not changed yet.
    Run(0.3f);
    EXPECT_NEAR(topMenu->anchoredPosition.y, 660, 0.01f);
    EXPECT_NEAR(bottomMenu->anchoredPosition.y, -750, 0.01f);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 3.2f);
    // Five more frames reach 0.5: the bars are back and the menu is transparent, but StartGame
    // waits until 1.0, when the camera is wide again.
    Run(0.25f);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_NEAR(topBlue->anchoredPosition.y, 400, 0.01f);
    EXPECT_NEAR(bottomBlue->anchoredPosition.y, -400, 0.01f);
    EXPECT_TRUE(raised.empty());
    Run(0.5f);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].name, "StartGame");
    EXPECT_NEAR(raised[0].time - t0, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(raised[0].cameraSize, 9.6f);
    EXPECT_TRUE(Inert());
    std::vector<std::pair<double, std::string>> hide;
    for (auto& [t, name] : sounds)
        if (t >= t0 - 1e-9) hide.push_back({t - t0, name});
    ASSERT_EQ(hide.size(), 2u);
    EXPECT_EQ(hide[0].second, "swoosh_interface & icons");
    EXPECT_NEAR(hide[0].first, 0.0, 1e-6);
    EXPECT_EQ(hide[1].second, "swoosh_blue bar_open");
    EXPECT_NEAR(hide[1].first, 0.25, 1e-6);
}

TEST_F(TransitionTest, BackFromAGameTheMenuHandsOverTheScoreWhenItIsIn) {
    ToMenu();
    handler->TransitionFromMainMenuToGame();
    Run(1.1f);
    raised.clear();
    topMenuChild->Owner().SetActive(true); // whatever state the last show left it in
    topMenuChild->anchoredPosition = {5, 5};

    // A score of 0 is passed on like any other. The child and the alpha are checked before a frame
    // runs, because the call itself has to undo what an earlier transition left.
    handler->TransitionFromGameToMainMenu(0);
    EXPECT_FALSE(topMenuChild->Owner().ActiveSelf());
    EXPECT_EQ(topMenuChild->anchoredPosition, (Vec2{750, 0}));
    EXPECT_FLOAT_EQ(group->alpha, 1);
    double t0 = Now() + kStep;
    // 23 frames reach only 1.10. The next one raises the event and makes the menu usable together.
    Run(1.15f);
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(Inert());
    Run(0.05f);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].name, "MainMenuShown");
    EXPECT_NEAR(raised[0].time - t0, 1.15, 1e-6);
    EXPECT_TRUE(raised[0].sentBool);
    EXPECT_EQ(raised[0].sentInt, 0);
    EXPECT_FALSE(Inert());
    // The first sound is the only difference from start-up, which plays the bar_closed one.
    EXPECT_EQ(SoundsSince(t0),
              (std::vector<std::string>{"swoosh_blue bar_open", "swoosh_interface & icons",
                                        "swoosh_interface & icons"}));
}

TEST_F(TransitionTest, ATransitionStartedMidwayDoesNotStopTheOneThatPlays) {
    ToMenu();
    handler->TransitionFromMainMenuToGame();
    Run(0.2f);
    // Counted from the first call, the hide runs from 0.05 to 1.05 s, this show from 0.25 to 1.40
    // and the next from 0.45 to 1.60. All three overlap, and each raises its event at its own end.
    handler->TransitionFromGameToMainMenu(7);
    Run(0.2f);
    handler->TransitionFromGameToMainMenu(9); // each show raises the score it was given
    Run(2);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0].name, "StartGame");
    EXPECT_EQ(raised[1].name, "MainMenuShown");
    EXPECT_EQ(raised[1].sentInt, 7);
    EXPECT_EQ(raised[2].sentInt, 9);
}

TEST_F(TransitionTest, TheTimelineIsTheDesignersTable) {
    ToMenu();
    // Fills the fields that every step below needs; the others keep the defaults of TransitionStep
    // until they are set one by one.
    auto step = [](TransitionAction action, bool withPrevious, float duration) {
        TransitionStep s;
        s.action = action;
        s.withPrevious = withPrevious;
        s.duration = duration;
        s.ease = Ease::Linear;
        return s;
    };
    TransitionStep bar = step(TransitionAction::Move, false, 0.1f);
    bar.element = TransitionElement::TopBlue;
    bar.to = {0, 300};
    bar.sound = "bar";
    // Joined to the bar, it also starts at 0 but lasts until 0.2, so the following step waits for
    // 0.2 and not for the bar's 0.1.
    TransitionStep zoom = step(TransitionAction::Zoom, true, 0.2f);
    zoom.size = 2;
    zoom.sound = "zoom";
    TransitionStep fade = step(TransitionAction::MenuAlpha, false, 0);
    fade.alpha = 0.5f;
    TransitionStep panel = step(TransitionAction::Move, false, 0.3f);
    panel.element = TransitionElement::BottomMenu;
    panel.to = {0, -100};
    // The resulting timeline is bar 0 to 0.1, zoom 0 to 0.2, fade at 0.2 without length, panel 0.2
    // to 0.5, then StartGame.
    handler->toGame = {bar, zoom, fade, panel};

    handler->TransitionFromMainMenuToGame();
    double t0 = Now() + kStep;
    Run(0.3f); // to 0.25 of the timeline
    EXPECT_EQ(SoundsSince(t0), (std::vector<std::string>{"bar", "zoom"}));
    EXPECT_NEAR(topBlue->anchoredPosition.y, 300, 0.01f);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 2);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f); // after the longer of the two joined steps
    // At 0.25 the panel has played 0.05 of its 0.3 s, so it is still on its way.
    EXPECT_GT(bottomMenu->anchoredPosition.y, -100);
    Run(0.3f);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].name, "StartGame");
    EXPECT_NEAR(raised[0].time - t0, 0.5, 1e-6);
    EXPECT_NEAR(bottomMenu->anchoredPosition.y, -100, 0.01f);
}

} // namespace
} // namespace td::test
