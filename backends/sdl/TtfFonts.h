#pragma once
// The game's font for the desktop: a regular and a bold face read with FreeType. It measures
// characters for the engine's text layout (so what is laid out is what is drawn) and
// rasterises single glyphs for the renderer.

#include "engine/ui/UI.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct FT_LibraryRec_;
struct SDL_Surface;

namespace td::sdl {

/// Opened with Open; closes its faces when destroyed. Main thread only.
class TtfFonts : public IFontMetrics {
public:
    /// Opens both faces; returns null and the error (naming the file) when one cannot be read.
    static std::unique_ptr<TtfFonts> Open(const std::filesystem::path& regular,
                                          const std::filesystem::path& bold, std::string& error);
    /// Faces for the characters the game's own lack (a CJK face for Japanese, say); returns
    /// false and the error when one cannot be read, and the fonts stay as they were.
    bool AddFallback(const std::filesystem::path& regular, const std::filesystem::path& bold,
                     std::string& error);
    ~TtfFonts() override;
    TtfFonts(const TtfFonts&) = delete;
    TtfFonts& operator=(const TtfFonts&) = delete;

    float Advance(char32_t codepoint, float fontSize, bool bold) const override;
    /// Whether a face (the game's own or a fallback) draws the character.
    bool Has(char32_t codepoint, bool bold) const;
    float Ascent(float fontSize) const override { return ascentEm_ * fontSize; }
    float Descent(float fontSize) const override { return descentEm_ * fontSize; }

    /// A glyph drawn white on transparent at a whole pixel size. penX is where the pen (the
    /// start of the advance) sits in the bitmap (negative when the bitmap starts after it);
    /// ascent is the baseline's distance from its top.
    struct Glyph {
        SDL_Surface* surface = nullptr; // owned by the caller; null for an empty glyph
        int penX = 0;
        int ascent = 0;
    };
    Glyph Render(char32_t codepoint, int pixelSize, bool bold);

private:
    TtfFonts();
    struct Face;
    std::unique_ptr<Face> OpenFace(const std::filesystem::path& file, int size, std::string& error);

    // Measuring faces are opened large and unhinted, so advances scale linearly with size.
    static constexpr int kMeasureSize = 1000;
    FT_LibraryRec_* library_ = nullptr;
    // [0] regular, [1] bold; then the same of the fallback faces, when there are.
    std::unique_ptr<Face> measure_[4];
    std::unique_ptr<Face> draw_[4];
    int drawSize_[4] = {0, 0, 0, 0};
    /// The face (0..3) that has the character: the game's own first.
    int FaceFor(char32_t codepoint, bool bold) const;
    float ascentEm_ = 0.8f;
    float descentEm_ = 0.2f;
    mutable std::unordered_map<std::uint64_t, float> advanceEm_;
};

} // namespace td::sdl
