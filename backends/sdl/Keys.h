#pragma once
// What a key does in the game window, apart from the window so that it can be checked alone.

#include <cstdint>

namespace td::sdl {

enum class KeyAction { None, ToggleFullscreen, DismissNotice, Quit, Pause };

/// The action of a pressed key (an SDL keycode with its modifier state). Esc first closes a
/// notice shown over the game (the test advert says so), else leaves fullscreen, else pauses
/// (or goes on), as P does. A notice takes the game's keys.
KeyAction ActionOfKey(std::int32_t key, std::uint16_t modifiers, bool fullscreen, bool noticeShown);

} // namespace td::sdl
