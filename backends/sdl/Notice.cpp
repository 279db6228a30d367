/*
 * Builds a notice purely as draw items and text runs, which a renderer paints later. AppendNotice
 * adds background, tiles, bars, card and text from back to front, since later items cover earlier
 * ones. Fit picks a size for each line, then AddLine places its glyphs. Sizes are fractions of the
 * target, so the layout scales with it.
 */
#include "backends/sdl/Notice.h"

#include <cmath>

namespace td::sdl {

namespace {

DrawItem Rect(Vec2 topLeft, Vec2 size, Color color) {
    DrawItem item;
    item.kind = DrawKind::Rect;
    // Corners run bottom left, bottom right, top right, top left, with y growing downwards;
    // AddLine gives its glyphs the same order.
    item.corners = {Vec2{topLeft.x, topLeft.y + size.y}, topLeft + size,
                    Vec2{topLeft.x + size.x, topLeft.y}, topLeft};
    item.color = color;
    return item;
}

/// One line of text centred on x, its baseline at y, in output pixels.
void AddLine(DrawList& list, const IFontMetrics& fonts, const std::string& text, float x, float y,
             float pixels, Color color) {
    DrawText run;
    run.text = text;
    run.fontPixels = pixels;
    run.color = color;
    run.firstItem = std::uint32_t(list.items.size());
    auto codepoints = DecodeUtf8(text);
    float width = 0;
    for (char32_t c : codepoints)
        width += fonts.Advance(c, pixels, true);
    float pen = x - width / 2;
    float ascent = fonts.Ascent(pixels), descent = fonts.Descent(pixels);
    for (char32_t c : codepoints) {
        float advance = fonts.Advance(c, pixels, true);
        DrawItem glyph;
        glyph.kind = DrawKind::Glyph;
        glyph.codepoint = c;
        glyph.color = color;
        // The run is added only after the loop, so its index is the current size; adding another
        // run in between would tie these glyphs to the wrong one.
        glyph.text = std::uint32_t(list.texts.size());
        glyph.corners = {Vec2{pen, y + descent}, Vec2{pen + advance, y + descent},
                         Vec2{pen + advance, y - ascent}, Vec2{pen, y - ascent}};
        list.items.push_back(glyph);
        pen += advance;
    }
    run.itemCount = std::uint32_t(list.items.size()) - run.firstItem;
    list.texts.push_back(std::move(run));
}

Color Rgb(float r, float g, float b, float a = 1) {
    return {r / 255, g / 255, b / 255, a};
}

/// Shrinks pixels so that text fits width.
float Fit(const IFontMetrics& fonts, const std::string& text, float pixels, float width) {
    float w = 0;
    for (char32_t c : DecodeUtf8(text))
        w += fonts.Advance(c, pixels, true);
    // Widths are taken to grow in step with font size: text 800 wide at 40 pixels, held to 600,
    // comes out at 30. Empty text measures 0 and keeps its size.
    return w > width ? pixels * width / w : pixels;
}

} // namespace

void AppendNotice(DrawList& list, const IFontMetrics& fonts, const Notice& notice) {
    // Drawn as a screen of the game: its bars and a board of faint tiles behind a card.
    Vec2 o = list.target.origin, s = list.target.size;
    list.items.push_back(Rect(o, s, Rgb(26, 26, 38)));
    const Color kinds[] = {Rgb(58, 160, 236, 0.3f), Rgb(250, 150, 40, 0.3f),
                           Rgb(240, 90, 160, 0.3f), Rgb(250, 215, 50, 0.3f),
                           Rgb(104, 116, 140, 0.3f)};
    float bar = s.y * 0.09f;
    // The tighter side decides: on 1080 by 1920 the width allows 163.6 and the height 178.9, so
    // tiles are 163.6 apart and about 49 pixels stay free at each side.
    float pitch = std::fmin(s.x / 6.6f, (s.y - 2 * bar) / 8.8f);
    Vec2 board{o.x + (s.x - pitch * 6) / 2, o.y + (s.y - pitch * 8) / 2};
    // The colour index moves by 3 per column and 2 per row, modulo 5, so tiles sharing an edge
    // never match.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            list.items.push_back(
                Rect({board.x + (float(x) + 0.06f) * pitch, board.y + (float(y) + 0.06f) * pitch},
                     {pitch * 0.88f, pitch * 0.88f}, kinds[(x * 3 + y * 2) % 5]));
    list.items.push_back(Rect(o, {s.x, bar}, Rgb(52, 132, 226)));
    list.items.push_back(Rect({o.x, o.y + s.y - bar}, {s.x, bar}, Rgb(52, 132, 226)));

    float centre = o.x + s.x / 2;
    Vec2 card{s.x * 0.84f, s.y * 0.34f};
    Vec2 at{centre - card.x / 2, o.y + s.y * 0.32f};
    float header = s.y * 0.075f;
    list.items.push_back(Rect(at + Vec2{0, s.y * 0.006f}, card, Rgb(0, 0, 0, 0.35f)));
    list.items.push_back(Rect(at, card, Rgb(255, 250, 240)));
    list.items.push_back(Rect(at, {card.x, header}, Rgb(150, 92, 230)));
    float width = card.x * 0.9f;
    float y = at.y + header;
    for (std::size_t i = 0; i < notice.lines.size(); ++i) {
        bool title = i == 0;
        float pixels = Fit(fonts, notice.lines[i], s.y * (title ? 0.042f : 0.024f), width);
        if (title) {
            AddLine(list, fonts, notice.lines[i], centre, at.y + header * 0.5f + pixels * 0.35f,
                    pixels, Rgb(255, 255, 255));
            y += s.y * 0.02f;
            continue;
        }
        // y is a baseline, so it moves down before the line is drawn.
        y += pixels * 1.6f;
        AddLine(list, fonts, notice.lines[i], centre, y, pixels, Rgb(74, 44, 120));
    }
    if (notice.progress) {
        Vec2 size{card.x * 0.8f, s.y * 0.016f};
        // Near the card's bottom edge, or lower when the text reaches further down.
        Vec2 from{centre - size.x / 2, std::fmax(y + s.y * 0.03f, at.y + card.y - s.y * 0.045f)};
        list.items.push_back(Rect(from, size, Rgb(40, 62, 112)));
        // Clamped to 0..1 and rounded to whole pixels; at zero only the empty track shows.
        float filled = std::round(size.x * std::fmin(1.0f, std::fmax(0.0f, *notice.progress)));
        if (filled > 0) list.items.push_back(Rect(from, {filled, size.y}, Rgb(58, 186, 236)));
    }
}

} // namespace td::sdl
