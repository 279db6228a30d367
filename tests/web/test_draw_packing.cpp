// What the page is handed to draw: the draw list's fields at the places the page reads them
// (backends/web/runtime.js).
#include "backends/web/DrawPacking.h"

#include <gtest/gtest.h>

namespace td::web {
namespace {

TEST(WebDrawPacking, EachItemHasItsCornersTextureColourAndWhatItShows) {
    Sprite tile{"tile", "sprites/tile.png"};
    DrawList list;
    list.target = {{0, 226}, {1170, 2080}};
    list.clearColor = {0.1f, 0.2f, 0.3f, 1};
    DrawItem sprite;
    sprite.kind = DrawKind::Sprite;
    sprite.corners = {Vec2{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    sprite.uv = {Vec2{0, 1}, {0.5f, 1}, {0.5f, 0}, {0, 0}};
    sprite.color = {1, 0.5f, 0.25f, 0.75f};
    sprite.sprite = &tile;
    DrawItem glyph;
    glyph.kind = DrawKind::Glyph;
    glyph.codepoint = U'7';
    glyph.text = 0;
    DrawItem unknown = sprite;
    Sprite other{"other", "sprites/other.png"};
    unknown.sprite = &other;
    list.items = {sprite, glyph, unknown};
    list.texts.push_back({"7", 96, true, {}, 1, 1});

    std::vector<std::pair<int, std::string>> told;
    SpriteIndex sprites([&](int index, const Sprite& s) { told.push_back({index, s.file}); });
    sprites.IndexOf(nullptr);
    std::vector<Sprite> before(4); // numbers 0..3 for others met earlier
    for (Sprite& s : before)
        sprites.IndexOf(&s);
    told.clear();
    std::vector<float> packed;
    PackDrawList(list, sprites, packed);
    EXPECT_EQ(told, (std::vector<std::pair<int, std::string>>{{4, "sprites/tile.png"},
                                                              {5, "sprites/other.png"}}));
    ASSERT_EQ(packed.size(), std::size_t(kHeaderFloats + 3 * kFloatsPerItem));
    EXPECT_EQ(std::vector<float>(packed.begin(), packed.begin() + kHeaderFloats),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 1, 0, 226, 1170, 2080}));
    const float* s = packed.data() + kHeaderFloats;
    EXPECT_EQ(std::vector<float>(s, s + kFloatsPerItem),
              (std::vector<float>{0, 1,    2, 3, 4, 5, 6,    7,     8,     0, 1, 0.5f,
                                  1, 0.5f, 0, 0, 0, 1, 0.5f, 0.25f, 0.75f, 4, 0, 0}));
    const float* g = s + kFloatsPerItem;
    EXPECT_EQ(g[0], 2);
    EXPECT_EQ(g[21], float(U'7'));
    EXPECT_EQ(g[22], 96);
    EXPECT_EQ(g[23], 1);
    EXPECT_EQ((s + 2 * kFloatsPerItem)[21], 5); // met later: the next number
}

} // namespace
} // namespace td::web
