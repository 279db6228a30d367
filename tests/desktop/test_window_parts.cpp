#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/FramePacer.h"
#include "backends/sdl/Keys.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace td::sdl {
namespace {

TEST(Keys, EscClosesATestAdvertFirstThenLeavesFullscreenThenPausesAsPDoes) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        bool fullscreen, notice;
        KeyAction expected;
    } cases[] = {
        {"Esc over an advert", SDLK_ESCAPE, KMOD_NONE, false, true, KeyAction::DismissNotice},
        {"Esc over an advert in fullscreen", SDLK_ESCAPE, KMOD_NONE, true, true,
         KeyAction::DismissNotice},
        {"Esc in fullscreen", SDLK_ESCAPE, KMOD_NONE, true, false, KeyAction::ToggleFullscreen},
        {"Esc in a window", SDLK_ESCAPE, KMOD_NONE, false, false, KeyAction::Pause},
        {"P in a window", SDLK_p, KMOD_NONE, false, false, KeyAction::Pause},
        {"P in fullscreen", SDLK_p, KMOD_NONE, true, false, KeyAction::Pause},
        {"P over an advert", SDLK_p, KMOD_NONE, false, true, KeyAction::None},
        {"Ctrl+P", SDLK_p, KMOD_LCTRL, false, false, KeyAction::None},
        {"F11 over an advert", SDLK_F11, KMOD_NONE, false, true, KeyAction::ToggleFullscreen},
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, false, KeyAction::ToggleFullscreen},
        {"Enter alone", SDLK_RETURN, KMOD_NONE, false, false, KeyAction::None},
        {"Ctrl+Q", SDLK_q, KMOD_RCTRL, false, true, KeyAction::Quit},
        {"Q alone", SDLK_q, KMOD_NONE, false, false, KeyAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionOfKey(c.key, c.mod, c.fullscreen, c.notice), c.expected) << c.what;
}

TEST(FramePacer, FramesComeAtTheCappedRateAndALateOneMovesTheSchedule) {
    FramePacer pacer(10.0, 30);
    EXPECT_DOUBLE_EQ(pacer.TimeUntilDue(10.0), 0);
    EXPECT_DOUBLE_EQ(pacer.BeginFrame(10.0), 0);
    EXPECT_NEAR(pacer.TimeUntilDue(10.01), 1.0 / 30 - 0.01, 1e-9);
    EXPECT_NEAR(pacer.BeginFrame(10.0 + 1.0 / 30), 1.0 / 30, 1e-9);
    // A stall of half a second: one long frame, then the normal rate from now, no burst.
    EXPECT_NEAR(pacer.BeginFrame(10.6), 0.6 - 1.0 / 30, 1e-9);
    EXPECT_NEAR(pacer.TimeUntilDue(10.6), 1.0 / 30, 1e-9);

    pacer.SetRate(0); // uncapped still sleeps between frames
    EXPECT_EQ(pacer.Rate(), FramePacer::kUncappedRate);
}

TEST(FramePacer, FramesSleptThroughKeepTheScheduleAndTheNextFrameTime) {
    FramePacer pacer(10.0, 30);
    pacer.BeginFrame(10.0);
    // Woken 0.2 s on, with at most 100 frames to skip: the six due by then count as run on
    // time, and the next frame is one interval after the last of them.
    EXPECT_EQ(pacer.SkipDue(10.2 + 1e-9, 100), 6);
    EXPECT_NEAR(pacer.DueAt(), 10.0 + 7.0 / 30, 1e-9);
    EXPECT_NEAR(pacer.BeginFrame(10.0 + 7.0 / 30), 1.0 / 30, 1e-9);
    // Never more than it was allowed: the frame with work runs for real.
    EXPECT_EQ(pacer.SkipDue(20.0, 3), 3);
    EXPECT_EQ(pacer.SkipDue(10.0, 3), 0);
}

} // namespace
} // namespace td::sdl
#endif
