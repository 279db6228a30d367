#ifdef TILEDRIFT_HAS_SDL
#include "platform/sdl/Image.h"

#include <gtest/gtest.h>

namespace td::sdl {
namespace {

RgbaImage Filled(int w, int h, std::uint32_t pixel) {
    return {w, h, std::vector<std::uint32_t>(std::size_t(w) * h, pixel)};
}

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
    RgbaImage three = Resample(source, 3, 1);
    EXPECT_EQ(three.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(three.At(1, 0) >> 24, 128u); // a third of the way in: half opaque
    EXPECT_EQ(three.At(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(three.At(2, 0), 0u);
}

TEST(Resample, MirrorsAndBakesInTheTint) {
    RgbaImage source = Filled(2, 2, 0xFFFFFFFF);
    source.pixels[0] = 0xFF000000; // top-left black
    RgbaImage mirrored = Resample(source, 2, 2, {.mirrorX = true});
    EXPECT_EQ(mirrored.At(1, 0), 0xFF000000u);
    EXPECT_EQ(mirrored.At(0, 0), 0xFFFFFFFFu);
    RgbaImage flipped = Resample(source, 2, 2, {.mirrorY = true});
    EXPECT_EQ(flipped.At(0, 1), 0xFF000000u);
    RgbaImage tinted = Resample(source, 2, 2, {.tint = 0xFA9628});
    EXPECT_EQ(tinted.At(1, 1), 0xFFFA9628u);
    EXPECT_EQ(tinted.At(0, 0), 0xFF000000u);
}

TEST(Resample, SharingTheWorkBetweenThreadsChangesNothing) {
    RgbaImage tile;
    ASSERT_FALSE(LoadImageFile(std::string(TILEDRIFT_ASSETS) + "/sprites/panel_top.png", tile));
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
    EXPECT_NE(error->find("tile.png"), std::string::npos) << *error;
}

} // namespace
} // namespace td::sdl
#endif
