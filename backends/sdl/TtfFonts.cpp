/*
 * Measures characters and renders them to SDL surfaces through FreeType. Each font file is opened
 * twice: one face stays at kMeasureSize for metrics and lookups, the other is resized to whatever
 * Render asks for, so drawing never disturbs measuring. Slots 0 and 1 hold the regular and bold
 * faces, 2 and 3 their optional fallbacks, and FaceFor picks the slot for measuring and drawing
 * alike. Metrics are kept as fractions of the font size and scaled on request.
 */
#include "backends/sdl/TtfFonts.h"

#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace td::sdl {

namespace {

// FreeType's 26.6 fixed point, rounded up to whole pixels.
int Ceil26(long v) {
    // Adding 63 and clearing the low six bits rounds towards positive infinity: 65 becomes 128 and
    // gives 2, while 64 stays 64 and gives 1. A negative value moves towards zero, so -65 gives
    // -1.
    return int((v + 63) & -64) / 64;
}

/// The font file read through stdio as FreeType asks for its parts: only the tables and glyphs
/// it needs come into memory, where a mapped file would keep every page it touched.
struct FontStream {
    std::FILE* file = nullptr;
    FT_StreamRec stream{};

    static unsigned long Read(FT_Stream s, unsigned long offset, unsigned char* buffer,
                              unsigned long count) {
        auto* self = static_cast<FontStream*>(s->descriptor.pointer);
        // With a count of 0 FreeType only asks for a seek and takes a nonzero result as failure;
        // otherwise the result is the number of bytes read, so 0 is the failure.
        if (std::fseek(self->file, long(offset), SEEK_SET) != 0) return count == 0 ? 1 : 0;
        return count == 0 ? 0 : std::fread(buffer, 1, count, self->file);
    }
    // Nothing to do here: the FILE belongs to Face, whose destructor closes it after FreeType has
    // let go of the stream.
    static void Close(FT_Stream) {}
};

} // namespace

struct TtfFonts::Face {
    FontStream source;
    FT_Face face = nullptr;
    // The face goes first, since FreeType may use the stream until FT_Done_Face returns. Either
    // member may still be null when OpenFace gave up halfway.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (source.file) std::fclose(source.file);
    }
};

TtfFonts::TtfFonts() = default;

std::unique_ptr<TtfFonts::Face> TtfFonts::OpenFace(const std::filesystem::path& file, int size,
                                                   std::string& error) {
    auto face = std::make_unique<Face>();
    std::string name = file.string();
    face->source.file = std::fopen(name.c_str(), "rb");
    if (!face->source.file || std::fseek(face->source.file, 0, SEEK_END) != 0) {
        error = "cannot read the font " + name;
        return nullptr;
    }
    face->source.stream.size = static_cast<unsigned long>(std::ftell(face->source.file));
    // FreeType keeps this address for as long as the face lives, so a Face must stay where it was
    // allocated; moving the unique_ptr that owns it is fine.
    face->source.stream.descriptor.pointer = &face->source;
    face->source.stream.read = &FontStream::Read;
    face->source.stream.close = &FontStream::Close;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &face->source.stream;
    // The size is in 26.6 units, and a resolution of 0 means 72 dpi, where a point is a pixel:
    // size 32 is passed as 2048 and gives 32 pixels to the em.
    if (FT_Open_Face(library_, &args, 0, &face->face) != 0 || !FT_IS_SCALABLE(face->face) ||
        FT_Set_Char_Size(face->face, 0, FT_F26Dot6(size) * 64, 0, 0) != 0) {
        error = "cannot read the font " + name + ": not a scalable font FreeType reads";
        return nullptr;
    }
    return face;
}

std::unique_ptr<TtfFonts> TtfFonts::Open(const std::filesystem::path& regular,
                                         const std::filesystem::path& bold, std::string& error) {
    std::unique_ptr<TtfFonts> fonts(new TtfFonts());
    if (FT_Init_FreeType(&fonts->library_) != 0) {
        error = "cannot start FreeType";
        return nullptr;
    }
    const std::filesystem::path* files[2] = {&regular, &bold};
    for (int face = 0; face < 2; ++face) {
        fonts->measure_[face] = fonts->OpenFace(*files[face], kMeasureSize, error);
        if (!fonts->measure_[face]) return nullptr;
        fonts->draw_[face] = fonts->OpenFace(*files[face], 32, error);
        if (!fonts->draw_[face]) return nullptr;
        fonts->drawSize_[face] = 32;
    }
    // Both faces share their vertical metrics; take the bold one, in which labels are drawn.
    FT_Face measure = fonts->measure_[1]->face;
    FT_Fixed scale = measure->size->metrics.y_scale;
    // The scale turns font units into 26.6 pixels at kMeasureSize, and the division makes them
    // fractions of the em. FreeType's descender is negative below the baseline, hence the minus
    // sign that stores the descent as a positive number.
    fonts->ascentEm_ = float(Ceil26(FT_MulFix(measure->ascender, scale))) / kMeasureSize;
    fonts->descentEm_ = float(-Ceil26(FT_MulFix(measure->descender, scale))) / kMeasureSize;
    return fonts;
}

bool TtfFonts::AddFallback(const std::filesystem::path& regular, const std::filesystem::path& bold,
                           std::string& error) {
    // All four faces are opened into locals first, so a failure leaves the fonts in use untouched.
    std::unique_ptr<Face> measure[2], draw[2];
    const std::filesystem::path* files[2] = {&regular, &bold};
    for (int face = 0; face < 2; ++face) {
        measure[face] = OpenFace(*files[face], kMeasureSize, error);
        if (measure[face]) draw[face] = OpenFace(*files[face], 32, error);
        if (!draw[face]) return false;
    }
    for (int face = 0; face < 2; ++face) {
        measure_[2 + face] = std::move(measure[face]);
        draw_[2 + face] = std::move(draw[face]);
        drawSize_[2 + face] = 32;
    }
    // Characters the main fonts lack may be cached with the placeholder advance, though the
    // fallback now has them.
    advanceEm_.clear();
    return true;
}

int TtfFonts::FaceFor(char32_t codepoint, bool bold) const {
    int own = bold ? 1 : 0;
    // The main face wins when it has the character. When neither has it the main face is returned
    // too, so callers still have to check for glyph index 0.
    if (FT_Get_Char_Index(measure_[own]->face, codepoint) || !measure_[2 + own]) return own;
    return FT_Get_Char_Index(measure_[2 + own]->face, codepoint) ? 2 + own : own;
}

bool TtfFonts::Has(char32_t codepoint, bool bold) const {
    return FT_Get_Char_Index(measure_[FaceFor(codepoint, bold)]->face, codepoint) != 0;
}

TtfFonts::~TtfFonts() {
    // Faces must go before the library, because FT_Done_FreeType destroys those still open and the
    // members' own destructors would then release them again.
    for (int face = 0; face < 4; ++face) {
        measure_[face].reset();
        draw_[face].reset();
    }
    if (library_) FT_Done_FreeType(library_);
}

float TtfFonts::Advance(char32_t codepoint, float fontSize, bool bold) const {
    // The low bit tells the weights apart: 'A' (65) is key 130 in regular and 131 in bold.
    std::uint64_t key = std::uint64_t(codepoint) << 1 | (bold ? 1 : 0);
    auto it = advanceEm_.find(key);
    if (it == advanceEm_.end()) {
        // Unhinted, so that advances scale linearly with the size.
        FT_Face face = measure_[FaceFor(codepoint, bold)]->face;
        // Stands in for a character without a loadable glyph: half an em, so at font size 20 it
        // takes about 10 pixels.
        int advance = kMeasureSize / 2;
        if (FT_UInt index = FT_Get_Char_Index(face, codepoint);
            index && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0)
            advance = Ceil26(face->glyph->metrics.horiAdvance);
        it = advanceEm_.emplace(key, float(advance) / kMeasureSize).first;
    }
    return it->second * fontSize;
}

TtfFonts::Glyph TtfFonts::Render(char32_t codepoint, int pixelSize, bool bold) {
    int which = FaceFor(codepoint, bold);
    FT_Face face = draw_[which]->face;
    pixelSize = std::clamp(pixelSize, 1, 2048);
    // The size is state of the face and lasts between calls, so runs of glyphs at one size skip
    // the resizing.
    if (drawSize_[which] != pixelSize) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelSize) * 64, 0, 0);
        drawSize_[which] = pixelSize;
    }
    Glyph glyph;
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0)
        return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return glyph; // a space: nothing to draw
    // White, with the coverage as alpha; the bitmap's own box, placed from the pen and baseline.
    glyph.surface = SDL_CreateRGBSurfaceWithFormat(0, int(bitmap.width), int(bitmap.rows), 32,
                                                   SDL_PIXELFORMAT_ARGB8888);
    if (!glyph.surface) return glyph;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // Both pitches count bytes and may exceed the row's width; FreeType's is signed, so the
        // offset is computed signed as well.
        const unsigned char* in = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        auto* out =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(glyph.surface->pixels) +
                                             std::size_t(y) * glyph.surface->pitch);
        for (unsigned x = 0; x < bitmap.width; ++x)
            out[x] = std::uint32_t(in[x]) << 24 | 0xFFFFFF;
    }
    // FreeType gives the bitmap's left edge relative to the pen; negated, it is the pen's column
    // within the bitmap. An edge 2 pixels right of the pen gives -2.
    glyph.penX = -face->glyph->bitmap_left;
    glyph.ascent = face->glyph->bitmap_top;
    return glyph;
}

} // namespace td::sdl
