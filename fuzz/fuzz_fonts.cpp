// Fuzz target: the game's font file. A face that opens is measured and drawn for every kind of
// character the game shows; one that does not is an error, never a crash.

#include "backends/sdl/TtfFonts.h"
#include "fuzz/FuzzData.h"

#include <SDL2/SDL.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto folder = td::fuzz::DataCopy() / "fonts";
    static const auto file = folder / "Fuzzed.ttf";
    td::fuzz::WriteFile(file, data, size);
    std::string error;
    auto fonts = td::sdl::TtfFonts::Open(file, folder / "DejaVuSans-Bold.ttf", error);
    if (!fonts) return 0;
    for (char32_t c : {U'0', U'7', U'A', U'g', U'+', U' ', U'\u00E9', U'\u2605', U'\uFFFD'}) {
        fonts->Advance(c, 38, false);
        for (int pixels : {1, 19, 64}) {
            td::sdl::TtfFonts::Glyph glyph = fonts->Render(c, pixels, false);
            if (glyph.surface) SDL_FreeSurface(glyph.surface);
        }
    }
    fonts->Ascent(38);
    fonts->Descent(38);
    return 0;
}
