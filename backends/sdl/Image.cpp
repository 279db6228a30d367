#include "backends/sdl/Image.h"

#include "engine/data/Assets.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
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
    // Judged by the header alone, before anything is allocated: a few bytes can declare more
    // pixels than the machine has memory for.
    if (png.width > png_uint_32(kMaxPictureSide) || png.height > png_uint_32(kMaxPictureSide)) {
        error = file.string() + ": declares " + std::to_string(png.width) + " x " +
                std::to_string(png.height) + " pixels, more than the " +
                std::to_string(kMaxPictureSide) + " a side the game decodes";
        png_image_free(&png);
        return true;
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

namespace {

/// Resamples one picture to one size, fed the source rows from the top down. The working memory
/// is the output and a few resampled rows: rows are resampled across as they come, kept while the
/// output rows that need them are summed down, and never held whole.
class RowResampler {
public:
    /// Into a picture of its own, or into pixels (width x height, row after row), which bands
    /// of rows share and a texture may lend.
    RowResampler(int sourceWidth, int sourceHeight, int width, int height,
                 const ResampleOptions& options, std::uint32_t* pixels = nullptr)
        : width_(std::max(width, 0)), height_(std::max(height, 0)), options_(options),
          pixels_(pixels) {
        own_.width = width_;
        own_.height = height_;
        // Lent pixels are all written, row by row, unless the source is empty.
        if (!pixels_) {
            own_.pixels.assign(std::size_t(width_) * height_, 0);
            pixels_ = own_.pixels.data();
        }
        empty_ = width_ == 0 || height_ == 0 || sourceWidth <= 0 || sourceHeight <= 0;
        copy_ = width == sourceWidth && height == sourceHeight && !options.mirrorX &&
                !options.mirrorY && options.tint == 0xFFFFFF;
        if (empty_ || copy_) return;
        tint_[0] = float(options.tint >> 16 & 0xFF) / 255;
        tint_[1] = float(options.tint >> 8 & 0xFF) / 255;
        tint_[2] = float(options.tint & 0xFF) / 255;
        across_ = MakeTaps(sourceWidth, width_);
        down_ = MakeTaps(sourceHeight, height_);
        window_ = 1;
        for (int c : down_.count)
            window_ = std::max(window_, c);
        window_ += 1;
        rows_.resize(std::size_t(window_) * width_ * 4);
        rowHeld_.assign(window_, -1);
        sum_.resize(std::size_t(width_) * 4);
    }

    /// Source row y, when the output rows from first on need it; a band of output rows asks
    /// for the rows it needs through source(y).
    template <typename SourceRow> void MakeRows(int first, int end, SourceRow&& source) {
        if (empty_) return;
        for (int y = first; y < end; ++y) {
            if (copy_) {
                std::copy_n(source(y), width_, pixels_ + std::size_t(y) * width_);
                continue;
            }
            for (int k = 0; k < down_.count[y]; ++k) {
                int row = down_.first[y] + k;
                if (rowHeld_[row % window_] != row) Across(source(row), row);
            }
            Down(y);
        }
    }

    /// Takes the next source row, from the top; makes every output row it completes.
    void Feed(const std::uint32_t* row) {
        int y = fed_++;
        if (empty_ || next_ >= height_) return;
        if (copy_) {
            std::copy_n(row, width_, pixels_ + std::size_t(next_++) * width_);
            return;
        }
        Across(row, y);
        while (next_ < height_ && down_.first[next_] + down_.count[next_] - 1 <= y)
            Down(next_++);
    }

    /// The picture made; its pixels are empty when they were made into lent ones.
    RgbaImage Take() { return std::move(own_); }

private:
    // Premultiplied, so a transparent neighbour adds nothing to a pixel's colour.
    void Across(const std::uint32_t* in, int y) {
        float* row = &rows_[std::size_t(y % window_) * width_ * 4];
        rowHeld_[y % window_] = y;
        for (int x = 0; x < width_; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            const float* w = &across_.weights[across_.offset[x]];
            const std::uint32_t* p = in + across_.first[x];
            for (int k = 0; k < across_.count[x]; ++k) {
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
    }

    void Down(int y) {
        std::fill(sum_.begin(), sum_.end(), 0.0f);
        const float* w = &down_.weights[down_.offset[y]];
        for (int k = 0; k < down_.count[y]; ++k) {
            const float* row = &rows_[std::size_t((down_.first[y] + k) % window_) * width_ * 4];
            for (std::size_t i = 0; i < sum_.size(); ++i)
                sum_[i] += row[i] * w[k];
        }
        int outY = options_.mirrorY ? height_ - 1 - y : y;
        std::uint32_t* line = pixels_ + std::size_t(outY) * width_;
        for (int x = 0; x < width_; ++x) {
            const float* acc = &sum_[std::size_t(x) * 4];
            std::uint32_t pixel = 0;
            if (acc[0] > 0) {
                auto channel = [](float v) {
                    return std::uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
                };
                float inverse = 1.0f / acc[0];
                pixel = channel(acc[0]) << 24 | channel(acc[1] * inverse * tint_[0]) << 16 |
                        channel(acc[2] * inverse * tint_[1]) << 8 |
                        channel(acc[3] * inverse * tint_[2]);
            }
            line[options_.mirrorX ? width_ - 1 - x : x] = pixel;
        }
    }

    int width_, height_;
    ResampleOptions options_;
    RgbaImage own_;
    std::uint32_t* pixels_ = nullptr;
    bool empty_ = false, copy_ = false;
    float tint_[3] = {1, 1, 1};
    Taps across_, down_;
    int window_ = 1;
    std::vector<float> rows_;  // window_ rows resampled across, row y at y % window_
    std::vector<int> rowHeld_; // which source row each holds
    std::vector<float> sum_;
    int fed_ = 0, next_ = 0;
};

/// Reads an 8-bit RGB or RGBA PNG row by row, as 0xAARRGGBB, handing each row to row(pixels).
/// False when the file is a PNG of another kind, or on a machine of another byte order, which
/// LoadImageFile reads whole (it also reports a broken file).
template <typename OnSize, typename OnRow>
bool ReadPngRows(const std::filesystem::path& file, OnSize&& onSize, OnRow&& onRow) {
    if constexpr (std::endian::native != std::endian::little) return false;
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    if (!in) return false;
    struct Reader {
        png_structp png = nullptr;
        png_infop info = nullptr;
        std::FILE* in = nullptr;
        std::vector<std::uint32_t> row;
        ~Reader() {
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
            std::fclose(in);
        }
    };
    auto reader = std::make_unique<Reader>();
    reader->in = in;
    // Quiet: a file this cannot read is read again whole, which reports what is wrong with it.
    reader->png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr,
        [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
        [](png_structp, png_const_charp) {});
    if (!reader->png) return false;
    reader->info = png_create_info_struct(reader->png);
    if (!reader->info) return false;
    Reader* r = reader.get(); // nothing below setjmp is destroyed by the jump
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_init_io(r->png, r->in);
    png_read_info(r->png, r->info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r->png, r->info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    // The colour chunks the whole-picture reader would act on are left to it.
    bool plain = depth == 8 && (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGBA) &&
                 interlace == PNG_INTERLACE_NONE &&
                 !png_get_valid(r->png, r->info,
                                PNG_INFO_tRNS | PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP |
                                    PNG_INFO_cHRM | PNG_INFO_sBIT);
    // Too large a picture is refused by the whole-picture reader, which says why.
    if (!plain || width > png_uint_32(kMaxPictureSide) || height > png_uint_32(kMaxPictureSide))
        return false;
    png_set_bgr(r->png);
    if (colour == PNG_COLOR_TYPE_RGB) png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(r->png, r->info);
    onSize(int(width), int(height));
    r->row.resize(width);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(r->png, reinterpret_cast<png_bytep>(r->row.data()), nullptr);
        onRow(static_cast<const std::uint32_t*>(r->row.data()));
    }
    return true;
}

} // namespace

RgbaImage Resample(const RgbaImage& source, int width, int height, const ResampleOptions& options) {
    RgbaImage out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    ResampleInto(source, width, height, options, out.pixels.data());
    return out;
}

void ResampleInto(const RgbaImage& source, int width, int height, const ResampleOptions& options,
                  std::uint32_t* pixels) {
    auto row = [&](int y) { return &source.pixels[std::size_t(y) * source.width]; };
    // A large picture is made in bands of rows at once: it is what a first frame waits for.
    // Each band resamples across the rows it needs itself.
    int bands = std::clamp(options.threads, 1, std::max(1, height / 32));
    auto band = [&](int i) {
        RowResampler(source.width, source.height, width, height, options, pixels)
            .MakeRows(height * i / bands, height * (i + 1) / bands, row);
    };
    std::vector<std::jthread> workers;
    for (int i = 1; i < bands; ++i)
        workers.emplace_back(band, i);
    band(0);
}

std::optional<std::string> LoadResampled(const std::filesystem::path& file,
                                         const std::vector<ResampleTarget>& targets,
                                         std::vector<RgbaImage>& out,
                                         std::optional<std::uint32_t>& oneColour) {
    out.clear();
    oneColour.reset();
    std::vector<RowResampler> resamplers;
    resamplers.reserve(targets.size());
    bool same = true, first = true;
    std::uint32_t colour = 0;
    int rowWidth = 0;
    bool streamed = ReadPngRows(
        file,
        [&](int width, int height) {
            for (const ResampleTarget& t : targets)
                resamplers.emplace_back(width, height, t.width, t.height, t.options, t.pixels);
            rowWidth = width;
            same = width > 0 && height > 0;
        },
        [&](const std::uint32_t* row) {
            for (RowResampler& r : resamplers)
                r.Feed(row);
            if (!same) return;
            if (first) colour = row[0];
            first = false;
            same = std::all_of(row, row + rowWidth, [&](std::uint32_t p) { return p == colour; });
        });
    if (!streamed) {
        RgbaImage source;
        if (auto error = LoadImageFile(file, source)) return error;
        if (!source.pixels.empty() &&
            std::all_of(source.pixels.begin(), source.pixels.end(),
                        [&](std::uint32_t p) { return p == source.pixels.front(); })) {
            oneColour = source.pixels.front();
            return std::nullopt;
        }
        for (const ResampleTarget& t : targets) {
            if (!t.pixels) {
                out.push_back(Resample(source, t.width, t.height, t.options));
                continue;
            }
            ResampleInto(source, t.width, t.height, t.options, t.pixels);
            out.push_back(RgbaImage{std::max(t.width, 0), std::max(t.height, 0), {}});
        }
        return std::nullopt;
    }
    if (same && !first) {
        oneColour = colour;
        return std::nullopt;
    }
    for (RowResampler& r : resamplers)
        out.push_back(r.Take());
    return std::nullopt;
}

} // namespace td::sdl
