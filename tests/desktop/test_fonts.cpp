/*
 * Checks the game's font drawing against SDL_ttf as the reference. For the regular and the bold
 * face it first compares unhinted metrics at size 1000, then draws the characters 32 to 126 at
 * eight sizes both ways. Surfaces from the two renderers may differ in size and margins, so both
 * are turned into maps of alpha by distance from the pen and baseline, and those maps must be
 * equal.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "desktop/SdlSupport.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace td::sdl {
namespace {

using Ink = std::map<std::pair<int, int>, int>; // alpha by (x, y) from the pen on the baseline

/// The alpha of every pixel of a white glyph, placed from its pen and baseline.
Ink InkOf(SDL_Surface* surface, int penX, int ascent) {
    Ink ink;
    // A glyph without a surface, such as the space, gives an empty map, which equals that of any
    // picture with no visible pixel.
    if (!surface) return ink;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    for (int y = 0; argb && y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x) {
            // The pitch is in bytes and may include padding, so a row starts at y * pitch / 4
            // pixels, not at y * w.
            std::uint32_t p =
                static_cast<const std::uint32_t*>(argb->pixels)[y * argb->pitch / 4 + x];
            // Clear pixels are left out, so empty margins don't count as a difference. With penX 2
            // and ascent 12, the pixel (5, 10) is kept as (3, -2): three right of the pen, two
            // above the baseline.
            if (p >> 24) ink[{x - penX, y - ascent}] = int(p >> 24);
        }
    SDL_FreeSurface(argb);
    return ink;
}

// Owns an SDL_ttf font for one scope. A failed open leaves font null, which the test asserts on
// before using it.
struct TtfFont {
    TTF_Font* font;
    TtfFont(const std::string& file, int size, int hinting)
        : font(TTF_OpenFont(file.c_str(), size)) {
        if (!font) return;
        TTF_SetFontHinting(font, hinting);
        TTF_SetFontKerning(font, 0);
    }
    ~TtfFont() {
        if (font) TTF_CloseFont(font);
    }
};

// The game's text was drawn with SDL_ttf (light hinting, no kerning) before it was drawn with
// FreeType directly: every character must keep its advance, its vertical metrics and its pixels.
TEST(Fonts, EveryCharacterMeasuresAndDrawsAsSdlTtfDidIt) {
    test::EnsureSdl();
    auto& fonts = test::GameFonts();
    std::string folder = std::string(TILEDRIFT_ASSETS) + "/fonts/";
    for (bool bold : {false, true}) {
        std::string file = folder + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
        TtfFont measure(file, 1000, TTF_HINTING_NONE);
        ASSERT_TRUE(measure.font) << TTF_GetError();
        // SDL_ttf gives the descent as a negative number, so subtracting it adds: 900 and -200
        // make a height of 1100.
        EXPECT_FLOAT_EQ(fonts.Ascent(1000) + fonts.Descent(1000),
                        float(TTF_FontAscent(measure.font) - TTF_FontDescent(measure.font)));
        if (bold) {
            EXPECT_FLOAT_EQ(fonts.Ascent(1000), float(TTF_FontAscent(measure.font)));
        }
        for (char32_t c = 32; c < 127; ++c) {
            int minX, maxX, minY, maxY, advance;
            ASSERT_EQ(TTF_GlyphMetrics32(measure.font, c, &minX, &maxX, &minY, &maxY, &advance), 0);
            EXPECT_FLOAT_EQ(fonts.Advance(c, 1000, bold), float(advance)) << char(c) << bold;
        }
        for (int size : {9, 14, 23, 32, 41, 58, 77, 130}) {
            TtfFont draw(file, size, TTF_HINTING_LIGHT);
            ASSERT_TRUE(draw.font);
            std::size_t differ = 0;
            for (char32_t c = 32; c < 127; ++c) {
                int minX = 0, maxX, minY, maxY, advance;
                TTF_GlyphMetrics32(draw.font, c, &minX, &maxX, &minY, &maxY, &advance);
                // A character with an empty box is not rendered by SDL_ttf here; it must come out
                // blank from the game's renderer too.
                SDL_Surface* theirs =
                    maxX > minX && maxY > minY
                        ? TTF_RenderGlyph32_Blended(draw.font, c, {255, 255, 255, 255})
                        : nullptr;
                // When a glyph reaches left of its pen, its surface starts there: a minX of -2
                // puts the pen in column 2. Otherwise the pen is at column 0.
                Ink expected = InkOf(theirs, std::max(0, -minX), TTF_FontAscent(draw.font));
                SDL_FreeSurface(theirs);
                TtfFonts::Glyph ours = fonts.Render(c, size, bold);
                Ink drawn = InkOf(ours.surface, ours.penX, ours.ascent);
                SDL_FreeSurface(ours.surface);
                if (drawn != expected) {
                    ++differ;
                    ADD_FAILURE() << "'" << char(c) << "' at " << size << (bold ? " bold" : "");
                }
            }
            EXPECT_EQ(differ, 0u) << size;
        }
    }
}

} // namespace
} // namespace td::sdl
#endif
