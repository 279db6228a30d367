/*
 * Starts SDL, SDL_ttf and the shipped fonts on first use, through function-local statics that last
 * for the rest of the process. GameFonts calls EnsureSdl first, because SDL_ttf opens no font
 * before TTF_Init.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "desktop/SdlSupport.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace td::test {

void EnsureSdl() {
    // The initializer runs on the first call alone. If it throws, the static stays unset and the
    // next call tries again.
    static const bool started = [] {
        // Never a real sound card or window in tests.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL_Init(0) starts no subsystem, so the audio driver can still be changed until a device
        // is opened.
        if (SDL_Init(0) != 0 || TTF_Init() != 0) throw std::runtime_error(SDL_GetError());
        IMG_Init(IMG_INIT_PNG);
        return true;
    }();
    (void)started;
}

sdl::TtfFonts& GameFonts() {
    static std::unique_ptr<sdl::TtfFonts> fonts = [] {
        EnsureSdl();
        std::string error;
        std::string folder = std::string(TILEDRIFT_ASSETS) + "/fonts/";
        auto f =
            sdl::TtfFonts::Open(folder + "DejaVuSans.ttf", folder + "DejaVuSans-Bold.ttf", error);
        if (!f) throw std::runtime_error(error);
        return f;
    }();
    return *fonts;
}

std::string ToString(Rgb c) {
    // Appended piece by piece: "(" + string trips GCC 12's false -Wrestrict at -O3.
    std::string out = "(";
    out += std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
    return out;
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

} // namespace td::test
#endif
