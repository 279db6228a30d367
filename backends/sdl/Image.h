#pragma once
// Pictures in memory for the desktop backend: decoding a file and resampling to the size a
// sprite is drawn at, so every draw is a one-to-one copy that looks smooth at any window size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace td::sdl {

/// Straight-alpha pixels, 0xAARRGGBB, row by row from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    std::size_t Bytes() const { return pixels.size() * sizeof(std::uint32_t); }
};

/// Decodes a picture file (PNG with libpng, straight into out, so that a large picture is never
/// held twice; anything else SDL_image reads, loaded when first needed). Returns the error
/// otherwise. Safe to call on several threads at once: each decode's surface belongs to its thread.
std::optional<std::string> LoadImageFile(const std::filesystem::path& file, RgbaImage& out);

/// Writes opaque 0x..RRGGBB pixels (pitch in pixels between rows) as an RGB PNG; the error
/// names the file.
std::optional<std::string> SavePngFile(const std::filesystem::path& file, int width, int height,
                                       const std::uint32_t* pixels, std::size_t pitch);

struct ResampleOptions {
    bool mirrorX = false;
    bool mirrorY = false;
    /// 0xRRGGBB multiplied into the colour (a sprite's tint, baked in so drawing needs none).
    std::uint32_t tint = 0xFFFFFF;
    /// Threads to share the work between (bands of rows).
    int threads = 1;
};

/// The picture at another size: an area average when shrinking, bilinear when growing, both
/// weighted by alpha so transparent pixels do not darken the edges.
RgbaImage Resample(const RgbaImage& source, int width, int height,
                   const ResampleOptions& options = {});
/// The same into pixels the caller lends (width x height, row after row, e.g. a texture's).
void ResampleInto(const RgbaImage& source, int width, int height, const ResampleOptions& options,
                  std::uint32_t* pixels);

struct ResampleTarget {
    int width = 0, height = 0;
    ResampleOptions options;         // its threads are not used: the file is read in order
    std::uint32_t* pixels = nullptr; // lent pixels to make it into, as for ResampleInto
};

/// A picture file made at each target size, pixel for pixel as LoadImageFile then Resample
/// would make them, while holding only a few rows of the file (8-bit RGB and RGBA PNGs; other
/// files are decoded whole first). A target with lent pixels is made into them, and its picture
/// in out has no pixels of its own. When every pixel of the file has one colour, out stays
/// empty and oneColour is that colour (lent pixels are then left as they are, or cleared).
/// Returns the error otherwise.
std::optional<std::string> LoadResampled(const std::filesystem::path& file,
                                         const std::vector<ResampleTarget>& targets,
                                         std::vector<RgbaImage>& out,
                                         std::optional<std::uint32_t>& oneColour);

} // namespace td::sdl
