/*
 * Checks two parts of the desktop window that can be tested without opening one: the mapping from
 * keys and controller buttons to a KeyOutcome, and the schedule of the FramePacer. The mapping
 * gets the window's state as arguments, so a table of cases covers it. The pacer is handed the
 * time in seconds, so a stall or a long sleep is played through without waiting. Each pacer test
 * is a sequence in which a call depends on the schedule left by the one before, so the order of
 * its lines matters.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/FramePacer.h"
#include "backends/sdl/Keys.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace td::sdl {
namespace {

// The table pins the precedence. An advert swallows the game's keys, but F11 and Ctrl+Q still work
// over it, and Esc closes it before it leaves fullscreen. Key repeat is dropped for P and Enter
// but kept for the Up arrow.
TEST(Keys, EscClosesATestAdvertFirstThenLeavesFullscreenThenBacksOutAndTheGameKeysFollow) {
    const KeyOutcome none{}, fullscreen{KeyAction::ToggleFullscreen},
        dismiss{KeyAction::DismissNotice}, quit{KeyAction::Quit};
    auto game = [](GameKey key) { return KeyOutcome{KeyAction::Game, key}; };
    struct Case {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        // Three flags of one type stand side by side, so values swapped in a row still compile:
        // the order is fullscreen, notice, repeat.
        bool fullscreen, notice, repeat;
        KeyOutcome expected;
    } cases[] = {
        {"Esc over an advert", SDLK_ESCAPE, KMOD_NONE, false, true, false, dismiss},
        {"Esc over an advert in fullscreen", SDLK_ESCAPE, KMOD_NONE, true, true, false, dismiss},
        {"Esc in fullscreen", SDLK_ESCAPE, KMOD_NONE, true, false, false, fullscreen},
        {"Esc in a window", SDLK_ESCAPE, KMOD_NONE, false, false, false, game(GameKey::Back)},
        {"P in a window", SDLK_p, KMOD_NONE, false, false, false, game(GameKey::Pause)},
        {"P in fullscreen", SDLK_p, KMOD_NONE, true, false, false, game(GameKey::Pause)},
        {"P over an advert", SDLK_p, KMOD_NONE, false, true, false, none},
        {"P held", SDLK_p, KMOD_NONE, false, false, true, none},
        {"Ctrl+P", SDLK_p, KMOD_LCTRL, false, false, false, none},
        {"F11 over an advert", SDLK_F11, KMOD_NONE, false, true, false, fullscreen},
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, false, false, fullscreen},
        {"Enter alone", SDLK_RETURN, KMOD_NONE, false, false, false, game(GameKey::Press)},
        {"Enter held", SDLK_RETURN, KMOD_NONE, false, false, true, none},
        {"Enter over an advert", SDLK_RETURN, KMOD_NONE, false, true, false, none},
        {"Space", SDLK_SPACE, KMOD_NONE, false, false, false, game(GameKey::Press)},
        {"Tab", SDLK_TAB, KMOD_NONE, false, false, false, game(GameKey::Next)},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, false, false, false, game(GameKey::Previous)},
        {"Up held repeats", SDLK_UP, KMOD_NONE, false, false, true, game(GameKey::Up)},
        {"Left", SDLK_LEFT, KMOD_NONE, false, false, false, game(GameKey::Left)},
        {"Ctrl+Q", SDLK_q, KMOD_RCTRL, false, true, false, quit},
        {"Q alone", SDLK_q, KMOD_NONE, false, false, false, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionOfKey(c.key, c.mod, c.fullscreen, c.notice, c.repeat), c.expected)
            << c.what;
}

// The second argument says whether an advert is showing. It turns B from Back into DismissNotice.
TEST(Keys, AControllersDpadMovesAPressesBBacksOutAndStartPauses) {
    auto game = [](GameKey key) { return KeyOutcome{KeyAction::Game, key}; };
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false), game(GameKey::Down));
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_A, false), game(GameKey::Press));
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_B, false), game(GameKey::Back));
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_START, false), game(GameKey::Pause));
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_X, false), KeyOutcome{});
    // Over a test advert B closes it, and nothing else reaches the game.
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_B, true), KeyOutcome{KeyAction::DismissNotice});
    EXPECT_EQ(ActionOfButton(SDL_CONTROLLER_BUTTON_START, true), KeyOutcome{});
}

TEST(FramePacer, FramesComeAtTheCappedRateAndALateOneMovesTheSchedule) {
    FramePacer pacer(10.0, 30);
    EXPECT_DOUBLE_EQ(pacer.TimeUntilDue(10.0), 0);
    EXPECT_DOUBLE_EQ(pacer.BeginFrame(10.0), 0);
    // The next frame is due at 10.0333, so 0.0233 s are left at 10.01.
    EXPECT_NEAR(pacer.TimeUntilDue(10.01), 1.0 / 30 - 0.01, 1e-9);
    EXPECT_NEAR(pacer.BeginFrame(10.0 + 1.0 / 30), 1.0 / 30, 1e-9);
    // A stall of half a second: one long frame, then the normal rate from now, no burst.
    EXPECT_NEAR(pacer.BeginFrame(10.6), 0.6 - 1.0 / 30, 1e-9);
    // Due at 10.6333, counted from the late frame. Had the schedule stayed at 10.0667, the missed
    // frames would all be due at once.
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
    // One interval, not 0.2333 s: the frame time is measured from the last skipped frame, not from
    // the last one that ran.
    EXPECT_NEAR(pacer.BeginFrame(10.0 + 7.0 / 30), 1.0 / 30, 1e-9);
    // Never more than it was allowed: the frame with work runs for real.
    EXPECT_EQ(pacer.SkipDue(20.0, 3), 3);
    // The schedule already lies past 10.0, so nothing is due.
    EXPECT_EQ(pacer.SkipDue(10.0, 3), 0);
}

} // namespace
} // namespace td::sdl
#endif
