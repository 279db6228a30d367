/*
 * Tests how the settings component treats stored preferences: reduced motion follows the system
 * until a choice is stored, and a stored mute takes effect at start. Each test sets its inputs,
 * runs one frame, toggles the setting and compares the live service with the preference written.
 */
#include "menus/Settings.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <optional>

namespace td::test {
namespace {

TEST(Settings, ReducedMotionFollowsTheSystemUntilThePlayerChooses) {
    struct Case {
        std::optional<std::int32_t> stored;
        bool system;
        bool reduced;
    } cases[] = {{std::nullopt, false, false},
                 {std::nullopt, true, true},
                 {0, true, false},
                 {1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.value_or(-1) << " " << c.system);
        TestWorld w;
        // Without a stored value the key stays absent, which differs from 0: with the system on,
        // absent gives reduced motion and 0 turns it off.
        if (c.stored) w.prefs.SetInt("ReducedMotion", *c.stored);
        w.services.systemReducedMotion = c.system;
        auto& settings = w.scene->CreateObject("Settings").AddComponent<Settings>();
        w.Frames(1);
        EXPECT_EQ(w.services.reducedMotion, c.reduced);
        // The player's choice is stored, and then holds whatever the system says.
        settings.toggleReducedMotion();
        EXPECT_EQ(w.prefs.GetInt("ReducedMotion"), c.reduced ? 0 : 1);
        EXPECT_EQ(w.services.reducedMotion, !c.reduced);
    }
}

TEST(Settings, EffectsMutedAtStartStayMutedAndTheSwitchUnmutesThem) {
    TestWorld w;
    w.prefs.SetInt("Effects", 1);
    auto& settings = w.scene->CreateObject("Settings").AddComponent<Settings>();
    w.Frames(1);
    EXPECT_TRUE(w.audio.IsBusMuted("Effects"));
    settings.toggleEffects();
    EXPECT_FALSE(w.audio.IsBusMuted("Effects"));
    EXPECT_EQ(w.prefs.GetInt("Effects"), 0);
}

} // namespace
} // namespace td::test
