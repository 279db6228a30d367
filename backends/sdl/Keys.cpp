/*
 * Turns a key press or a controller button into one KeyOutcome by testing conditions in order of
 * priority and returning at the first that settles it. Neither function keeps state: the caller
 * passes in the modifiers and the fullscreen and notice flags, and gets back an action to carry
 * out. Window actions come first, then a shown notice blocks the rest, and only then does a switch
 * choose the game's key.
 */
#include "backends/sdl/Keys.h"

#include <SDL2/SDL.h>

namespace td::sdl {

namespace {
KeyOutcome Game(GameKey key) {
    return {KeyAction::Game, key};
}
// Works by exclusion, so a GameKey added later repeats while held unless it is named here.
bool Moves(GameKey key) {
    return key != GameKey::Press && key != GameKey::Back && key != GameKey::Pause;
}
} // namespace

KeyOutcome ActionOfKey(std::int32_t key, std::uint16_t modifiers, bool fullscreen, bool noticeShown,
                       bool repeat) {
    bool alt = modifiers & KMOD_ALT;
    // Must precede the modifier check below, which would drop Alt+Enter.
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)))
        return {repeat ? KeyAction::None : KeyAction::ToggleFullscreen};
    if (key == SDLK_ESCAPE) {
        // Without this, one long Esc could close the notice, leave fullscreen and then go Back.
        if (repeat) return {};
        if (noticeShown) return {KeyAction::DismissNotice};
        if (fullscreen) return {KeyAction::ToggleFullscreen};
        return Game(GameKey::Back);
    }
    // Tested ahead of the notice check, so Ctrl+Q quits even under a notice.
    if (key == SDLK_q && (modifiers & KMOD_CTRL)) return {KeyAction::Quit};
    if (noticeShown || (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return {};
    std::optional<GameKey> game;
    switch (key) {
    case SDLK_p:
        game = GameKey::Pause;
        break;
    case SDLK_UP:
        game = GameKey::Up;
        break;
    case SDLK_DOWN:
        game = GameKey::Down;
        break;
    case SDLK_LEFT:
        game = GameKey::Left;
        break;
    case SDLK_RIGHT:
        game = GameKey::Right;
        break;
    case SDLK_TAB:
        game = modifiers & KMOD_SHIFT ? GameKey::Previous : GameKey::Next;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        game = GameKey::Press;
        break;
    default:
        break;
    }
    if (!game || (repeat && !Moves(*game))) return {};
    return Game(*game);
}

KeyOutcome ActionOfButton(int button, bool noticeShown) {
    if (button == SDL_CONTROLLER_BUTTON_B)
        return noticeShown ? KeyOutcome{KeyAction::DismissNotice} : Game(GameKey::Back);
    if (noticeShown) return {};
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Game(GameKey::Up);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Game(GameKey::Down);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Game(GameKey::Left);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Game(GameKey::Right);
    case SDL_CONTROLLER_BUTTON_A:
        return Game(GameKey::Press);
    case SDL_CONTROLLER_BUTTON_START:
        return Game(GameKey::Pause);
    default:
        return {};
    }
}

} // namespace td::sdl
