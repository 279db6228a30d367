/*
 * Checks how pictures are resampled, read and saved, mostly by exact pixel values in 32-bit ARGB
 * with alpha in the top byte. Small hand-made pictures pin down Resample first; it then serves as
 * the reference for LoadResampled, while SDL_image is the reference for LoadImageFile. The file
 * functions return an error text or nothing, so ASSERT_FALSE on a call means that it succeeded.
 * Tests that write files use a folder of their own under the system's temporary folder and remove
 * it at their end.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/Image.h"
#include "desktop/SdlSupport.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <png.h>

namespace td::sdl {
namespace {

// The width is widened before the multiplication, so the pixel count is not computed in int.
RgbaImage Filled(int w, int h, std::uint32_t pixel) {
    return {w, h, std::vector<std::uint32_t>(std::size_t(w) * h, pixel)};
}

// Averaging equal pixels must give back exactly that pixel. The sizes cover uneven shrinking,
// enlarging, and the extreme of 65536 pixels averaged into one, where a rounding error in the
// weights would show.
TEST(Resample, KeepsAPlainColourAtAnySize) {
    RgbaImage source = Filled(256, 256, 0xFF3AA0EC);
    for (auto [w, h] : {std::pair{45, 45}, {100, 37}, {512, 300}, {1, 1}}) {
        RgbaImage out = Resample(source, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (std::uint32_t p : out.pixels)
            ASSERT_EQ(p, 0xFF3AA0ECu) << w << "x" << h;
    }
}

TEST(Resample, ShrinkingAveragesAreasAndTransparentPixelsDoNotDarkenEdges) {
    // Left half opaque white, right half fully transparent black: the edge pixel of a 2:1
    // shrink is half covered, and still white where it shows.
    RgbaImage source = Filled(4, 2, 0x00000000);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            source.pixels[y * 4 + x] = 0xFFFFFFFF;
    // Each output column covers 4/3 source columns. The first spans 0 to 1.33, all white; the
    // middle spans 1.33 to 2.67, half white and half clear, so its alpha is 127.5, rounded to 128;
    // the last is all clear.
    RgbaImage three = Resample(source, 3, 1);
    EXPECT_EQ(three.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(three.At(1, 0) >> 24, 128u); // a third of the way in: half opaque
    // Colours are weighted by their alpha. A plain average with the clear black pixels would give
    // a mid grey here and a dark fringe around sprites.
    EXPECT_EQ(three.At(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    // A fully clear result has zero in its colour channels too.
    EXPECT_EQ(three.At(2, 0), 0u);
}

TEST(Resample, MirrorsAndBakesInTheTint) {
    // One black corner in a white picture shows where each mirroring moves it: mirrorX takes (0,
    // 0) to (1, 0), mirrorY takes it to (0, 1).
    RgbaImage source = Filled(2, 2, 0xFFFFFFFF);
    source.pixels[0] = 0xFF000000; // top-left black
    RgbaImage mirrored = Resample(source, 2, 2, {.mirrorX = true});
    EXPECT_EQ(mirrored.At(1, 0), 0xFF000000u);
    EXPECT_EQ(mirrored.At(0, 0), 0xFFFFFFFFu);
    RgbaImage flipped = Resample(source, 2, 2, {.mirrorY = true});
    EXPECT_EQ(flipped.At(0, 1), 0xFF000000u);
    RgbaImage tinted = Resample(source, 2, 2, {.tint = 0xFA9628});
    // The tint multiplies the colour channels: white becomes the tint itself and black stays
    // black. Alpha stays at FF although the tint has a zero top byte.
    EXPECT_EQ(tinted.At(1, 1), 0xFFFA9628u);
    EXPECT_EQ(tinted.At(0, 0), 0xFF000000u);
}

TEST(Resample, SharingTheWorkBetweenThreadsChangesNothing) {
    RgbaImage tile;
    ASSERT_FALSE(LoadImageFile(std::string(TILEDRIFT_ASSETS) + "/sprites/panel_top.png", tile));
    // Neither 467 nor 299 divides by 4, so four threads can't get equal shares of rows or columns
    // at that size. The pixels must still match the single-threaded result exactly.
    ResampleOptions alone{.tint = 0x3AA0EC}, shared{.tint = 0x3AA0EC, .threads = 4};
    EXPECT_EQ(Resample(tile, 467, 299, alone).pixels, Resample(tile, 467, 299, shared).pixels);
    EXPECT_EQ(Resample(tile, 1200, 700, alone).pixels, Resample(tile, 1200, 700, shared).pixels);
}

TEST(ImageFile, DecodesAPictureAndNamesAMissingOne) {
    RgbaImage tile;
    ASSERT_FALSE(LoadImageFile(std::string(TILEDRIFT_ASSETS) + "/sprites/tile_blue.png", tile));
    EXPECT_EQ(tile.width, 256);
    EXPECT_EQ(tile.height, 256);
    RgbaImage none;
    auto error = LoadImageFile("/nonexistent/tile.png", none);
    ASSERT_TRUE(error);
    // The error has to name the file, so that a missing asset can be found from the message.
    EXPECT_NE(error->find("tile.png"), std::string::npos) << *error;
}

TEST(ImageFile, EveryShippedPictureDecodesAsSdlImageDecodesIt) {
    td::test::EnsureSdl();
    for (auto& entry :
         std::filesystem::directory_iterator(std::string(TILEDRIFT_ASSETS) + "/sprites")) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().filename().string());
        RgbaImage ours;
        ASSERT_FALSE(LoadImageFile(entry.path(), ours));
        SDL_Surface* loaded = IMG_Load(entry.path().string().c_str());
        ASSERT_TRUE(loaded);
        // IMG_Load returns a surface in a format that depends on the file, so it is converted to
        // the layout of RgbaImage before pixels are compared.
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_TRUE(argb);
        ASSERT_EQ(ours.width, argb->w);
        ASSERT_EQ(ours.height, argb->h);
        // Mismatches are counted rather than asserted one by one, so a wrong picture gives one
        // failure with its extent, and the surface is freed before the check.
        std::size_t differ = 0;
        for (int y = 0; y < argb->h; ++y)
            for (int x = 0; x < argb->w; ++x)
                differ += ours.At(x, y) !=
                          static_cast<const std::uint32_t*>(argb->pixels)[y * argb->pitch / 4 + x];
        SDL_FreeSurface(argb);
        EXPECT_EQ(differ, 0u);
    }
}

// LoadResampled makes several sizes from one reading of a file. Its results must equal
// LoadImageFile followed by Resample, bit for bit, for the two files made here and for the shipped
// sprites.
TEST(ImageFile, APictureMadeWhileItIsReadIsThePictureDecodedThenResampled) {
    auto folder = std::filesystem::temp_directory_path() / "tiledrift-stream-test";
    std::filesystem::create_directories(folder);
    // Read whole first: a grey PNG; and a file of one colour.
    png_image grey{};
    // libpng's simplified interface requires the version to be set and the rest of the structure
    // to be zeroed, which the braces above did.
    grey.version = PNG_IMAGE_VERSION;
    grey.width = 40;
    grey.height = 30;
    grey.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> shades(40 * 30);
    // The shades wrap at 256, so index 37 gives 259 - 256 = 3. The picture thus has many shades
    // and can't be taken for one of a single colour.
    for (std::size_t i = 0; i < shades.size(); ++i)
        shades[i] = std::uint8_t(i * 7);
    // A row stride of 0 tells libpng that the rows are packed without padding.
    ASSERT_TRUE(png_image_write_to_file(&grey, (folder / "grey.png").string().c_str(), 0,
                                        shades.data(), 0, nullptr));
    // The top byte is zero on purpose: SavePngFile writes opaque pictures, so this reads back as
    // 0xFF336699.
    std::vector<std::uint32_t> plain(16 * 16, 0x00336699);
    ASSERT_FALSE(SavePngFile(folder / "plain.png", 16, 16, plain.data(), 16));

    std::vector<std::filesystem::path> files = {folder / "grey.png", folder / "plain.png"};
    for (auto& entry :
         std::filesystem::directory_iterator(std::string(TILEDRIFT_ASSETS) + "/sprites"))
        files.push_back(entry.path());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        RgbaImage source;
        ASSERT_FALSE(LoadImageFile(file, source));
        // Smaller, larger, the same size, mirrored and tinted, all from one reading.
        std::vector<ResampleTarget> targets = {
            {source.width * 3 / 7 + 1, source.height * 2 / 5 + 1, {}},
            {source.width * 5 / 4, source.height * 4 / 3, {.mirrorY = true}},
            {source.width, source.height, {}},
            {source.width * 9 / 10 + 1, source.height, {.mirrorX = true, .tint = 0xF0A020}},
        };
        // For the 40 x 30 grey picture the targets are 18 x 13, 50 x 40, 40 x 30 and 37 x 30. The
        // + 1 keeps a shrunken side from becoming zero.
        std::vector<RgbaImage> made;
        std::optional<std::uint32_t> oneColour;
        ASSERT_FALSE(LoadResampled(file, targets, made, oneColour));
        // Worked out from the decoded pixels, independently of LoadResampled, so a shipped sprite
        // of one colour is also held to the right branch.
        bool single = std::all_of(source.pixels.begin(), source.pixels.end(),
                                  [&](std::uint32_t p) { return p == source.pixels.front(); });
        // A picture of one colour is reported by that colour alone, and no resampled pictures are
        // made, whatever the targets ask for.
        if (single) {
            EXPECT_EQ(oneColour, source.pixels.front());
            EXPECT_TRUE(made.empty());
            continue;
        }
        EXPECT_FALSE(oneColour);
        ASSERT_EQ(made.size(), targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            RgbaImage expected =
                Resample(source, targets[i].width, targets[i].height, targets[i].options);
            EXPECT_EQ(made[i].width, expected.width) << i;
            EXPECT_EQ(made[i].height, expected.height) << i;
            EXPECT_TRUE(made[i].pixels == expected.pixels) << i;
        }
    }

    // A broken file is reported as the whole-picture reader reports it.
    std::ifstream in(std::string(TILEDRIFT_ASSETS) + "/sprites/tile_blue.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The stream is a temporary, closed at the end of this statement, so the half file is fully on
    // disk before it is read.
    std::ofstream(folder / "broken.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::vector<RgbaImage> none;
    std::optional<std::uint32_t> oneColour;
    auto error = LoadResampled(folder / "broken.png", {{10, 10, {}}}, none, oneColour);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("broken.png"), std::string::npos) << *error;
    // A failure must not leave half-made pictures behind for the caller to use.
    EXPECT_TRUE(none.empty());
    std::filesystem::remove_all(folder);
}

TEST(ImageFile, AScreenshotIsSavedOpaqueWithItsColoursInPlace) {
    auto folder = std::filesystem::temp_directory_path() / "tiledrift-save-test";
    std::filesystem::create_directories(folder);
    // Two rows of three, kept in a wider buffer; the top byte is no alpha and must not show.
    std::vector<std::uint32_t> pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xDEADBEEF,
                                         0x12345678, 0xFF102030, 0x00FFFFFF, 0xDEADBEEF};
    // The last argument is the row stride in pixels, not bytes: rows of 3 lie 4 apart, and the
    // 0xDEADBEEF in the fourth column must not reach the file.
    ASSERT_FALSE(SavePngFile(folder / "shot.png", 3, 2, pixels.data(), 4));
    RgbaImage back;
    ASSERT_FALSE(LoadImageFile(folder / "shot.png", back));
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    // The top byte is replaced by FF and the colour kept, so 0x12345678 reads back as 0xFF345678.
    EXPECT_EQ(back.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                       0xFF345678, 0xFF102030, 0xFFFFFFFF}));
    // Saving doesn't create missing folders; it fails with an error that contains the path.
    auto error = SavePngFile(folder / "no-such-folder" / "shot.png", 3, 2, pixels.data(), 4);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no-such-folder"), std::string::npos) << *error;
    std::filesystem::remove_all(folder);
}

TEST(ImageFile, OtherFormatsStillDecodeAndABrokenPngNamesItsFile) {
    td::test::EnsureSdl();
    auto folder = std::filesystem::temp_directory_path() / "tiledrift-image-test";
    std::filesystem::create_directories(folder);
    // A BMP is not a PNG, so this checks that LoadImageFile also takes a format other than the one
    // the sprites use.
    SDL_Surface* bmp = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(bmp);
    SDL_FillRect(bmp, nullptr, 0xFF102030);
    ASSERT_EQ(SDL_SaveBMP(bmp, (folder / "small.bmp").string().c_str()), 0);
    SDL_FreeSurface(bmp);
    RgbaImage small;
    ASSERT_FALSE(LoadImageFile(folder / "small.bmp", small));
    EXPECT_EQ(small.width, 3);
    // Alpha is masked off, so this holds the reader to the colour alone.
    EXPECT_EQ(small.At(2, 1) & 0xFFFFFF, 0x102030u);

    // The first half of a real PNG: its signature and header, then nothing.
    std::ifstream in(std::string(TILEDRIFT_ASSETS) + "/sprites/tile_blue.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(folder / "broken.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    RgbaImage broken;
    auto error = LoadImageFile(folder / "broken.png", broken);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("broken.png"), std::string::npos) << *error;
    // After a failed read the picture stays empty instead of holding the rows decoded before the
    // data ran out.
    EXPECT_TRUE(broken.pixels.empty());

    // 68 bytes that declare 20000 x 20000 pixels are refused by their header, with nothing
    // allocated for them.
    const std::string huge(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x4e\x20\x00\x00"
        "\x4e\x20\x08\x06\x00\x00\x00\xe3\x70\x46\x39\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63"
        "\x60\x40\x05\x00\x00\x10\x00\x01\x39\xbd\x8f\x65\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
        "\x60\x82",
        68);
    // The length 68 was passed when the string was built because it contains zero bytes, and the
    // first of them would otherwise end it. At 4 bytes a pixel, the declared size would need 1.6
    // GB.
    std::ofstream(folder / "huge.png", std::ios::binary) << huge;
    RgbaImage none;
    error = LoadImageFile(folder / "huge.png", none);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("declares 20000 x 20000 pixels"), std::string::npos) << *error;
    EXPECT_TRUE(none.pixels.empty());
    std::vector<RgbaImage> made;
    std::optional<std::uint32_t> oneColour;
    // The reader that resamples as it goes must refuse the declared size as well, even though the
    // target asked for is just 10 x 10.
    error = LoadResampled(folder / "huge.png", {{10, 10, {}}}, made, oneColour);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("declares 20000 x 20000 pixels"), std::string::npos) << *error;
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace td::sdl
#endif
