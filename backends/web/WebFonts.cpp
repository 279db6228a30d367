/*
 * Measures text from the page's font figures, which arrive in hundredths of an em and are scaled
 * by the font size.
 */
#include "backends/web/WebFonts.h"

#include "backends/web/WebBindings.h"

namespace td::web {

WebFonts::WebFonts() {
    float ascent = td_font_ascent(), descent = td_font_descent();
    // Otherwise the defaults stay; an ascent of 93 becomes 0.93.
    if (ascent > 0 && descent >= 0) {
        ascent_ = ascent / 100;
        descent_ = descent / 100;
    }
}

float WebFonts::Advance(char32_t codepoint, float fontSize, bool bold) const {
    auto& known = advances_[bold ? 1 : 0];
    auto it = known.find(codepoint);
    if (it == known.end())
        it = known.emplace(codepoint, td_font_advance(int(codepoint), bold ? 1 : 0) / 100).first;
    return it->second * fontSize;
}

} // namespace td::web
