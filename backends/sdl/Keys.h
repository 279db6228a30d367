#pragma once
// What a key or a controller's button does in the game window, apart from the window so that
// it can be checked alone.

#include "engine/core/GameKey.h"

#include <cstdint>
#include <optional>

namespace td::sdl {

enum class KeyAction { None, ToggleFullscreen, DismissNotice, Quit, Game };

struct KeyOutcome {
    KeyAction action = KeyAction::None;
    GameKey key = GameKey::Press; // for KeyAction::Game
    friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

/// The outcome of a pressed key (an SDL keycode with its modifier state; repeat: held down).
/// Esc first closes a notice shown over the game (the test advert says so), else leaves
/// fullscreen, else is the game's Back (which pauses a round, or goes on, as P does). A
/// notice takes the game's keys. A held key repeats the moves only.
KeyOutcome ActionOfKey(std::int32_t key, std::uint16_t modifiers, bool fullscreen, bool noticeShown,
                       bool repeat = false);

/// The outcome of a controller's button (SDL_GameControllerButton): the D-pad moves, A
/// presses, B backs out (closing a notice first), Start pauses.
KeyOutcome ActionOfButton(int button, bool noticeShown);

} // namespace td::sdl
