#include "app/common/GameApp.h"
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

} // namespace
} // namespace td::test
