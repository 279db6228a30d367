// Fuzz target: a PNG picture file as the desktop reads it: decoded whole and resampled smaller,
// larger and mirrored, and read row by row straight into sizes. Whatever the file holds, a
// picture comes out whole or not at all.

#include "backends/sdl/Image.h"
#include "fuzz/FuzzData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

/// PNGs only: other formats go to SDL_image, which is not ours to fuzz.
bool IsPng(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

/// What the header says, for the inputs that declare more pixels than a fuzzing run has memory
/// for (a picture's size is bounded by the loader; that is not what this target looks at).
bool DeclaresTooMany(const std::uint8_t* data, std::size_t size) {
    if (size < 24) return false;
    auto word = [&](std::size_t at) {
        return std::uint64_t(data[at]) << 24 | std::uint64_t(data[at + 1]) << 16 |
               std::uint64_t(data[at + 2]) << 8 | data[at + 3];
    };
    return word(16) * word(20) > (std::uint64_t(1) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!IsPng(data, size) || DeclaresTooMany(data, size)) return 0;
    static const auto file = td::fuzz::DataCopy() / "fuzzed.png";
    td::fuzz::WriteFile(file, data, size);

    td::sdl::RgbaImage image;
    if (!td::sdl::LoadImageFile(file, image)) {
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
            std::abort();
        td::sdl::Resample(image, std::max(1, image.width / 3), std::max(1, image.height / 2));
        td::sdl::ResampleOptions mirrored;
        mirrored.mirrorX = true;
        mirrored.tint = 0x80C0FF;
        td::sdl::Resample(image, std::min(image.width * 2, 300), std::min(image.height * 2, 300),
                          mirrored);
    }

    std::vector<td::sdl::ResampleTarget> targets(2);
    targets[0].width = 7;
    targets[0].height = 5;
    targets[1].width = 64;
    targets[1].height = 96;
    targets[1].options.mirrorY = true;
    std::vector<td::sdl::RgbaImage> out;
    std::optional<std::uint32_t> oneColour;
    if (!td::sdl::LoadResampled(file, targets, out, oneColour) && !oneColour) {
        if (out.size() != targets.size()) std::abort();
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i].pixels.size() != std::size_t(targets[i].width * targets[i].height))
                std::abort();
    }
    return 0;
}
