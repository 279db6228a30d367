/*
 * Loads a regular and a bold face through SDL_ttf and serves glyph measures and images from them.
 * Open makes two handles per face: one stays at kMeasureSize for Advance and the em metrics, the
 * other is resized by Render. Keeping them apart means that rendering at a new size never disturbs
 * the measures. SDL_ttf must be initialised before Open and stay so until the destructor has
 * closed the handles.
 */
#include "platform/sdl/TtfFonts.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>

namespace td::sdl {

std::unique_ptr<TtfFonts> TtfFonts::Open(const std::filesystem::path& regular,
                                         const std::filesystem::path& bold, std::string& error) {
    std::unique_ptr<TtfFonts> fonts(new TtfFonts());
    const std::filesystem::path* files[2] = {&regular, &bold};
    for (int face = 0; face < 2; ++face) {
        std::string name = files[face]->string();
        fonts->measure_[face] = TTF_OpenFont(name.c_str(), kMeasureSize);
        fonts->draw_[face] = fonts->measure_[face] ? TTF_OpenFont(name.c_str(), 32) : nullptr;
        // Covers both handles, since draw_ is null when the measuring one failed too. Returning
        // destroys fonts, whose destructor closes what was opened.
        if (!fonts->draw_[face]) {
            error = "cannot read the font " + name + ": " + TTF_GetError();
            return nullptr;
        }
        TTF_SetFontHinting(fonts->measure_[face], TTF_HINTING_NONE);
        TTF_SetFontKerning(fonts->measure_[face], 0);
        TTF_SetFontHinting(fonts->draw_[face], TTF_HINTING_LIGHT);
        TTF_SetFontKerning(fonts->draw_[face], 0);
        fonts->drawSize_[face] = 32;
    }
    // Both faces share their vertical metrics; take the bold one, in which labels are drawn.
    fonts->ascentEm_ = float(TTF_FontAscent(fonts->measure_[1])) / kMeasureSize;
    // SDL_ttf gives the descent as a negative number; it is kept as a positive distance below the
    // baseline.
    fonts->descentEm_ = float(-TTF_FontDescent(fonts->measure_[1])) / kMeasureSize;
    return fonts;
}

TtfFonts::~TtfFonts() {
    for (int face = 0; face < 2; ++face) {
        if (measure_[face]) TTF_CloseFont(measure_[face]);
        if (draw_[face]) TTF_CloseFont(draw_[face]);
    }
}

float TtfFonts::Advance(char32_t codepoint, float fontSize, bool bold) const {
    // The low bit holds the face: 'A' (65) becomes 130 in regular and 131 in bold.
    std::uint64_t key = std::uint64_t(codepoint) << 1 | (bold ? 1 : 0);
    auto it = advanceEm_.find(key);
    if (it == advanceEm_.end()) {
        int minX, maxX, minY, maxY, advance = 0;
        // A failed lookup counts as half an em and is cached like a measured advance.
        if (TTF_GlyphMetrics32(measure_[bold ? 1 : 0], codepoint, &minX, &maxX, &minY, &maxY,
                               &advance) != 0)
            advance = kMeasureSize / 2;
        it = advanceEm_.emplace(key, float(advance) / kMeasureSize).first;
    }
    return it->second * fontSize;
}

TtfFonts::Glyph TtfFonts::Render(char32_t codepoint, int pixelSize, bool bold) {
    int face = bold ? 1 : 0;
    pixelSize = std::clamp(pixelSize, 1, 2048);
    if (drawSize_[face] != pixelSize) {
        TTF_SetFontSize(draw_[face], pixelSize);
        drawSize_[face] = pixelSize;
    }
    Glyph glyph;
    glyph.ascent = TTF_FontAscent(draw_[face]);
    int minX = 0, maxX, minY, maxY, advance;
    if (TTF_GlyphMetrics32(draw_[face], codepoint, &minX, &maxX, &minY, &maxY, &advance) != 0)
        return glyph;
    if (maxX <= minX || maxY <= minY) return glyph; // a space: nothing to draw
    glyph.surface =
        TTF_RenderGlyph32_Blended(draw_[face], codepoint, SDL_Color{255, 255, 255, 255});
    // A glyph reaching left of the pen, say minX = -3, has its pen position 3 pixels into the
    // surface.
    glyph.penX = std::max(0, -minX);
    return glyph;
}

} // namespace td::sdl
