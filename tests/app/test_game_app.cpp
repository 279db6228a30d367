#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "engine/core/Preferences.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

template <class T> T* FindInScene(const Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* found = root->GetComponentInChildren<T>()) return found;
    return nullptr;
}

bool ClickOn(Scene& scene, const std::string& name) {
    std::function<UIButton*(const GameObject&)> find = [&](const GameObject& o) -> UIButton* {
        if (o.Name() == name)
            if (auto* b = o.GetComponent<UIButton>()) return b;
        for (auto& c : o.Children())
            if (auto* b = find(*c)) return b;
        return nullptr;
    };
    for (auto& root : scene.Roots())
        if (auto* b = find(*root)) return b->Click();
    return false;
}

// A front end that hands over no audio, preferences or fonts still gets a game that plays:
// music, sounds, the best score and the labels' layout go to the stand-ins.
TEST(GameApp, PlaysARoundWithoutAnyBackend) {
    GameApp app;
    LogCapture capture(app.log);
    ASSERT_FALSE(app.Load(TILEDRIFT_ASSETS));
    Scene& scene = app.GetScene();
    scene.SetViewportSize({1080, 1920});
    auto run = [&](double seconds) {
        for (int i = 0; i < int(seconds * 30); ++i)
            app.Advance(1.0f / 30);
    };
    run(2);
    ASSERT_TRUE(ClickOn(scene, "PlayButton"));
    run(3);
    for (int i = 0; i < 20; ++i) {
        scene.PressPointer({540, 960});
        run(0.5);
    }
    auto* popup = FindInScene<Popup>(scene);
    ASSERT_NE(popup, nullptr);
    run(80); // the round times out and offers the continue
    ASSERT_EQ(popup->State(), PopupState::Shown);
    ASSERT_TRUE(ClickOn(scene, "DeclineButton"));
    run(5);
    EXPECT_EQ(app.services.prefs->HasKey("HighScore"), true);
    for (const LogLine& line : capture.Lines())
        EXPECT_EQ(line.level, LogLevel::Info) << line.text;
}

// The page reads its data and builds its scene a piece at a time between other tasks: the game
// it gets must be the one built at once, frame for frame.
TEST(GameApp, ASceneReadAPieceAtATimePlaysAsOneReadAtOnce) {
    GameApp whole, pieces;
    ASSERT_FALSE(whole.Load(TILEDRIFT_ASSETS));
    pieces.ReadData(TILEDRIFT_ASSETS, DiskFiles());
    int dataCalls = 1;
    while (!pieces.ContinueData([] { return false; }))
        ++dataCalls;
    ASSERT_FALSE(pieces.LoadData(TILEDRIFT_ASSETS, DiskFiles()));
    pieces.ReadScene(TILEDRIFT_ASSETS, DiskFiles());
    int calls = 1;
    while (!pieces.ContinueScene([] { return false; }))
        ++calls;
    ASSERT_FALSE(pieces.BuildScene());
    pieces.StartScene();
    // Each asset file is a piece of its own, and so are each scene file, object and field.
    EXPECT_GE(dataCalls, 6);
    EXPECT_GT(calls, 500);

    auto same = [&](const char* when) {
        EXPECT_EQ(HeadlessGame::DumpScene(whole.GetScene()),
                  HeadlessGame::DumpScene(pieces.GetScene()))
            << when;
        EXPECT_EQ(HeadlessGame::LayoutOf(whole.GetScene()),
                  HeadlessGame::LayoutOf(pieces.GetScene()))
            << when;
    };
    auto run = [&](double seconds) {
        for (int i = 0; i < int(seconds * 30); ++i) {
            whole.Advance(1.0f / 30);
            pieces.Advance(1.0f / 30);
        }
    };
    for (GameApp* app : {&whole, &pieces})
        app->GetScene().SetViewportSize({1080, 1920});
    run(2);
    same("on the menu");
    ASSERT_TRUE(ClickOn(whole.GetScene(), "PlayButton"));
    ASSERT_TRUE(ClickOn(pieces.GetScene(), "PlayButton"));
    run(3);
    for (int i = 0; i < 10; ++i) {
        whole.GetScene().PressPointer({540, 960});
        pieces.GetScene().PressPointer({540, 960});
        run(0.5);
    }
    same("in a round");
}

} // namespace
} // namespace td::test
