#include "backends/sdl/SdlUrlOpener.h"

#include <SDL2/SDL.h>

namespace td::sdl {

bool SdlUrlOpener::OpenUrl(const std::string& url) {
    // Only web links leave the game; anything else could start a local program.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        log_.Warning("Not opening \"" + url + "\": only http and https links are opened");
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        log_.Warning("Cannot open " + url + ": " + SDL_GetError());
        return false;
    }
    return true;
}

} // namespace td::sdl
