/*
 * Appends a full-screen message to a draw list: a background, centred lines of text and, when
 * progress is given, a bar under them. AppendNotice measures a line to choose its size, then
 * AddLine measures it again at that size to centre it and adds one glyph item per codepoint. A
 * single y runs down the screen and carries the layout from line to line and on to the bar.
 */
#include "platform/sdl/Notice.h"

#include <cmath>

namespace td::sdl {

namespace {

DrawItem Rect(Vec2 topLeft, Vec2 size, Color color) {
    DrawItem item;
    item.kind = DrawKind::Rect;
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
        // The index the run will get when it is pushed after the loop; pushing anything else to
        // texts before then would tie these glyphs to the wrong run.
        glyph.text = std::uint32_t(list.texts.size());
        glyph.corners = {Vec2{pen, y + descent}, Vec2{pen + advance, y + descent},
                         Vec2{pen + advance, y - ascent}, Vec2{pen, y - ascent}};
        list.items.push_back(glyph);
        pen += advance;
    }
    run.itemCount = std::uint32_t(list.items.size()) - run.firstItem;
    list.texts.push_back(std::move(run));
}

} // namespace

void AppendNotice(DrawList& list, const IFontMetrics& fonts, const Notice& notice) {
    Vec2 o = list.target.origin, s = list.target.size;
    list.items.push_back(Rect(o, s, {0.07f, 0.08f, 0.12f, 1}));
    float centre = o.x + s.x / 2, y = o.y + s.y * 0.4f;
    for (std::size_t i = 0; i < notice.lines.size(); ++i) {
        bool title = i == 0;
        float pixels = s.y * (title ? 0.05f : 0.026f);
        // Long lines shrink to fit the screen's width.
        float width = 0;
        for (char32_t c : DecodeUtf8(notice.lines[i]))
            width += fonts.Advance(c, pixels, true);
        // One scaling is enough if advances grow in proportion to size: on a screen 1000 wide, a
        // line measuring 1200 is scaled by 900 / 1200 = 0.75.
        if (width > s.x * 0.9f) pixels *= s.x * 0.9f / width;
        AddLine(list, fonts, notice.lines[i], centre, y, pixels,
                title ? Color{1, 1, 1, 1} : Color{0.72f, 0.77f, 0.88f, 1});
        y += pixels * (title ? 1.9f : 1.7f);
    }
    if (notice.progress) {
        Vec2 size{s.x * 0.6f, s.y * 0.012f};
        Vec2 at{centre - size.x / 2, y};
        list.items.push_back(Rect(at, size, {0.2f, 0.23f, 0.32f, 1}));
        // Clamped to 0..1, then rounded to whole pixels: 0.5 of a bar 600 wide fills 300. A width
        // of 0 adds no fill item.
        float filled = std::round(size.x * std::fmin(1.0f, std::fmax(0.0f, *notice.progress)));
        if (filled > 0) list.items.push_back(Rect(at, {filled, size.y}, {0.23f, 0.63f, 0.93f, 1}));
    }
}

Notice TestAdvertNotice(float progress, float remainingSeconds) {
    // Rounded up, so 0.2 s left still reads "1 second"; negative time counts as 0.
    int seconds = int(std::ceil(std::fmax(0.0f, remainingSeconds)));
    return {{"Test advert", "A stand-in for a rewarded video",
             "Your reward in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"),
             "Esc closes it early, without the reward"},
            progress};
}

} // namespace td::sdl
