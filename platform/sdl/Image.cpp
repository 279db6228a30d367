#include "platform/sdl/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

namespace td::sdl {

namespace {

/// SDL shares one pixel-format record between all surfaces of a format, made by the first
/// surface and freed with the last. Decoding threads would otherwise make and free those
/// records under each other's feet; held here for the life of the process, they are made once
/// (a function's static starts on one thread, the others wait for it) and never freed by a
/// worker's surface. The formats are every one a decoded picture comes in (indexed ones are
/// not shared).
struct HeldPixelFormats {
    std::vector<SDL_PixelFormat*> formats;
    HeldPixelFormats() {
        for (Uint32 f : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB32, SDL_PIXELFORMAT_BGRA32,
                         SDL_PIXELFORMAT_ABGR32, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24,
                         SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGBX8888,
                         SDL_PIXELFORMAT_BGRX8888, SDL_PIXELFORMAT_RGB565})
            if (SDL_PixelFormat* format = SDL_AllocFormat(f)) formats.push_back(format);
    }
};

void HoldSharedPixelFormats() {
    static const HeldPixelFormats held;
    (void)held;
}

} // namespace

namespace {

/// Decodes a PNG file straight into out, with no other copy of the picture on the way. False
/// when the file is not a PNG; error says what was wrong with one that is.
bool LoadPng(const std::filesystem::path& file, RgbaImage& out, std::optional<std::string>& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.string().c_str())) {
        bool isPng = std::string_view(png.message).find("Not a PNG") == std::string_view::npos;
        if (isPng) error = file.string() + ": " + png.message;
        png_image_free(&png);
        return isPng;
    }
    // 0xAARRGGBB words: the bytes B, G, R, A on a little-endian machine.
    png.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    out.width = int(png.width);
    out.height = int(png.height);
    out.pixels.resize(std::size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
        error = file.string() + ": " + png.message;
        out = {};
    }
    png_image_free(&png);
    return true;
}

} // namespace

namespace {

/// SDL_image, loaded the first time a picture is not a PNG: the game ships only PNGs, and the
/// library with the decoders it brings (JPEG, TIFF, WebP) would otherwise take memory and start-up
/// time in every run.
struct ImageLibrary {
    decltype(&::IMG_Load) Load = nullptr;

    /// Null, with the reason in error, when the library or its function is missing.
    static const ImageLibrary* Get(std::string& error) {
        static std::string failure;
        static const ImageLibrary* library = []() -> const ImageLibrary* {
            static ImageLibrary m;
            void* handle = nullptr;
            for (const char* name : {"libSDL2_image-2.0.so.0", "libSDL2_image.so"})
                if ((handle = SDL_LoadObject(name))) break;
            if (!handle) {
                failure = std::string("no decoder for this format (") + SDL_GetError() + ")";
                return nullptr;
            }
            m.Load = reinterpret_cast<decltype(&::IMG_Load)>(SDL_LoadFunction(handle, "IMG_Load"));
            if (!m.Load) {
                failure = SDL_GetError();
                return nullptr;
            }
            return &m;
        }();
        if (!library) error = failure;
        return library;
    }
};

} // namespace

std::optional<std::string> LoadImageFile(const std::filesystem::path& file, RgbaImage& out) {
    std::optional<std::string> pngError;
    if (LoadPng(file, out, pngError)) return pngError;
    std::string missing;
    const ImageLibrary* image = ImageLibrary::Get(missing);
    if (!image) return file.string() + ": " + missing;
    HoldSharedPixelFormats();
    SDL_Surface* loaded = image->Load(file.string().c_str());
    if (!loaded) return std::string(SDL_GetError()); // SDL_image's errors are SDL's
    out.width = loaded->w;
    out.height = loaded->h;
    out.pixels.resize(std::size_t(loaded->w) * loaded->h);
    // Straight into our buffer: the decoded picture is the only other copy ever made.
    int status = SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format, loaded->pixels,
                                   loaded->pitch, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                                   loaded->w * 4);
    std::string error = status == 0 ? std::string() : SDL_GetError();
    SDL_FreeSurface(loaded);
    if (status != 0) {
        out = {};
        return error;
    }
    return std::nullopt;
}

std::optional<std::string> SavePngFile(const std::filesystem::path& file, int width, int height,
                                       const std::uint32_t* pixels, std::size_t pitch) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGB;
    // Opaque: the byte beside the colour of each 0x00RRGGBB word is not an alpha.
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * pitch;
        std::uint8_t* out = &rgb[std::size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            out[x * 3] = std::uint8_t(row[x] >> 16);
            out[x * 3 + 1] = std::uint8_t(row[x] >> 8);
            out[x * 3 + 2] = std::uint8_t(row[x]);
        }
    }
    if (!png_image_write_to_file(&png, file.string().c_str(), 0, rgb.data(), 0, nullptr)) {
        std::string error = "cannot write " + file.string() + ": " + png.message;
        png_image_free(&png);
        return error;
    }
    return std::nullopt;
}

namespace {

/// The source pixels that make up each output pixel along one axis, with their weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<float> weights;
};

Taps MakeTaps(int source, int target) {
    Taps taps;
    double scale = double(source) / target;
    for (int i = 0; i < target; ++i) {
        taps.offset.push_back(int(taps.weights.size()));
        if (scale >= 1) {
            double a = i * scale, b = (i + 1) * scale;
            int j0 = int(std::floor(a)), j1 = std::min(source - 1, int(std::ceil(b)) - 1);
            taps.first.push_back(j0);
            for (int j = j0; j <= j1; ++j)
                taps.weights.push_back(
                    float((std::min(b, j + 1.0) - std::max(a, double(j))) / scale));
            taps.count.push_back(j1 - j0 + 1);
        } else {
            double c = (i + 0.5) * scale - 0.5;
            int j0 = int(std::floor(c));
            float f = float(c - j0);
            int lo = std::clamp(j0, 0, source - 1), hi = std::clamp(j0 + 1, 0, source - 1);
            taps.first.push_back(lo);
            if (lo == hi) {
                taps.weights.push_back(1);
                taps.count.push_back(1);
            } else {
                taps.weights.push_back(1 - f);
                taps.weights.push_back(f);
                taps.count.push_back(2);
            }
        }
    }
    return taps;
}

} // namespace

RgbaImage Resample(const RgbaImage& source, int width, int height, const ResampleOptions& options) {
    bool mirrorX = options.mirrorX, mirrorY = options.mirrorY;
    float tint[3] = {float(options.tint >> 16 & 0xFF) / 255, float(options.tint >> 8 & 0xFF) / 255,
                     float(options.tint & 0xFF) / 255};
    RgbaImage out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    if (out.pixels.empty() || source.pixels.empty()) return out;
    if (width == source.width && height == source.height && !mirrorX && !mirrorY &&
        options.tint == 0xFFFFFF) {
        out.pixels = source.pixels;
        return out;
    }

    // Premultiplied, so a transparent neighbour adds nothing to a pixel's colour. Rows are
    // resampled across as the pass down needs them and kept only while it does, so the
    // working memory is a few rows, not a second picture.
    Taps across = MakeTaps(source.width, width);
    Taps down = MakeTaps(source.height, height);
    int window = 1;
    for (int c : down.count)
        window = std::max(window, c);
    window += 1;
    auto band = [&](int firstRow, int endRow) {
        std::vector<float> rows(std::size_t(window) * width * 4);
        std::vector<int> rowHeld(window, -1);
        auto acrossRow = [&](int y) -> const float* {
            float* row = &rows[std::size_t(y % window) * width * 4];
            if (rowHeld[y % window] == y) return row;
            rowHeld[y % window] = y;
            const std::uint32_t* in = &source.pixels[std::size_t(y) * source.width];
            for (int x = 0; x < width; ++x) {
                float a = 0, r = 0, g = 0, b = 0;
                const float* w = &across.weights[across.offset[x]];
                const std::uint32_t* p = in + across.first[x];
                for (int k = 0; k < across.count[x]; ++k) {
                    float pa = float(p[k] >> 24) * w[k];
                    a += pa;
                    r += float((p[k] >> 16) & 0xFF) * pa;
                    g += float((p[k] >> 8) & 0xFF) * pa;
                    b += float(p[k] & 0xFF) * pa;
                }
                float* o = row + x * 4;
                o[0] = a;
                o[1] = r;
                o[2] = g;
                o[3] = b;
            }
            return row;
        };
        std::vector<float> sum(std::size_t(width) * 4);
        for (int y = firstRow; y < endRow; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            const float* w = &down.weights[down.offset[y]];
            for (int k = 0; k < down.count[y]; ++k) {
                const float* row = acrossRow(down.first[y] + k);
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] += row[i] * w[k];
            }
            int outY = mirrorY ? height - 1 - y : y;
            std::uint32_t* line = &out.pixels[std::size_t(outY) * width];
            for (int x = 0; x < width; ++x) {
                const float* acc = &sum[std::size_t(x) * 4];
                std::uint32_t pixel = 0;
                if (acc[0] > 0) {
                    auto channel = [](float v) {
                        return std::uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
                    };
                    float inverse = 1.0f / acc[0];
                    pixel = channel(acc[0]) << 24 | channel(acc[1] * inverse * tint[0]) << 16 |
                            channel(acc[2] * inverse * tint[1]) << 8 |
                            channel(acc[3] * inverse * tint[2]);
                }
                line[mirrorX ? width - 1 - x : x] = pixel;
            }
        }
    };
    // A large picture is made in bands of rows at once: it is what a first frame waits for.
    int bands = std::clamp(options.threads, 1, std::max(1, height / 32));
    if (bands == 1) {
        band(0, height);
    } else {
        std::vector<std::jthread> workers;
        for (int i = 1; i < bands; ++i)
            workers.emplace_back(band, height * i / bands, height * (i + 1) / bands);
        band(0, height / bands);
    }
    return out;
}

} // namespace td::sdl
