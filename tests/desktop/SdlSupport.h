#pragma once
// What the desktop backend's tests share: SDL started once for the whole test run (no display:
// offscreen drawing and the dummy audio driver), the game's font, and pixel helpers.

#include "backends/sdl/TtfFonts.h"

#include <cstdint>
#include <string>

namespace td::test {

/// Starts SDL (no video) and SDL_ttf, to compare with, the first time it is called.
void EnsureSdl();

/// The game's own font from the shipped assets, opened once.
sdl::TtfFonts& GameFonts();

struct Rgb {
    int r = 0, g = 0, b = 0;
    static Rgb Of(std::uint32_t rgb) {
        return {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    }
    friend bool operator==(Rgb, Rgb) = default;
};
std::string ToString(Rgb c);
/// Each channel within tolerance.
bool Near(Rgb a, Rgb b, int tolerance);

} // namespace td::test
