#include "backends/sdl/Keys.h"

#include <SDL2/SDL.h>

namespace td::sdl {

KeyAction ActionOfKey(std::int32_t key, std::uint16_t modifiers, bool fullscreen,
                      bool noticeShown) {
    bool alt = modifiers & KMOD_ALT;
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)))
        return KeyAction::ToggleFullscreen;
    if (key == SDLK_ESCAPE) {
        if (noticeShown) return KeyAction::DismissNotice;
        if (fullscreen) return KeyAction::ToggleFullscreen;
        return KeyAction::Pause;
    }
    if (key == SDLK_q && (modifiers & KMOD_CTRL)) return KeyAction::Quit;
    if (key == SDLK_p && !(modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) && !noticeShown)
        return KeyAction::Pause;
    return KeyAction::None;
}

} // namespace td::sdl
