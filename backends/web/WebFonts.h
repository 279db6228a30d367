#pragma once
// The game's font as the page has it (the shipped face, loaded before the game starts): the
// widths of characters are asked of the page once each and kept.

#include "engine/ui/UI.h"

#include <unordered_map>

namespace td::web {

class WebFonts : public IFontMetrics {
public:
    WebFonts();
    float Advance(char32_t codepoint, float fontSize, bool bold) const override;
    float Ascent(float fontSize) const override { return ascent_ * fontSize; }
    float Descent(float fontSize) const override { return descent_ * fontSize; }

private:
    float ascent_ = 0.8f, descent_ = 0.2f;                    // of an em
    mutable std::unordered_map<char32_t, float> advances_[2]; // of an em, regular and bold
};

} // namespace td::web
