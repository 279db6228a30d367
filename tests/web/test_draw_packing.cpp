// What the page is handed to draw: the draw list's fields at the places the page reads them
// (backends/web/runtime.js).
#include "backends/web/DrawPacking.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace td::web {
namespace {

using namespace layout;

// The page reads the list by its own copy of the layout: every entry there, by the same name.
TEST(WebDrawPacking, ThePageReadsTheListByTheSameLayout) {
    std::ifstream file(TILEDRIFT_WEB_RUNTIME);
    // Stops here when the page's script cannot be opened, rather than comparing the layout with an
    // empty map.
    ASSERT_TRUE(file) << TILEDRIFT_WEB_RUNTIME;
    std::stringstream text;
    text << file.rdbuf();
    std::string script = text.str();
    std::map<std::string, int> page, ours;
    // Finds plain whole-number constants whose names are k, a capital and then letters alone. A
    // page entry written as an expression, or with a digit in its name, would be missing from the
    // map.
    const std::regex entry(R"(const (k[A-Z][A-Za-z]*) = (-?[0-9]+);)");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), entry);
         it != std::sregex_iterator(); ++it)
        page[(*it)[1]] = std::stoi((*it)[2]);
    for (const Field& field : kFields)
        ours[field.name] = field.value;
    // Whole maps are compared, so an entry missing on either side fails just as a differing number
    // does.
    EXPECT_EQ(page, ours) << "backends/web/runtime.js against backends/web/DrawLayout.h";
}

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
    // An index into list.texts: the glyph's font size and boldness come from that entry, not from
    // the item.
    glyph.text = 0;
    DrawItem unknown = sprite;
    Sprite other{"other", "sprites/other.png"};
    unknown.sprite = &other;
    list.items = {sprite, glyph, unknown};
    list.texts.push_back({"7", 96, true, {}, 1, 1});

    std::vector<std::pair<int, std::string>> told;
    SpriteIndex sprites([&](int index, const Sprite& s) { told.push_back({index, s.file}); });
    // Null must take no number, or the tile below would get 5 instead of 4.
    sprites.IndexOf(nullptr);
    std::vector<Sprite> before(4); // numbers 0..3 for others met earlier
    // Equal content does not make these share a number: four empty sprites use up 0 to 3.
    for (Sprite& s : before)
        sprites.IndexOf(&s);
    told.clear();
    std::vector<float> packed;
    PackDrawList(list, sprites, packed);
    EXPECT_EQ(told, (std::vector<std::pair<int, std::string>>{{4, "sprites/tile.png"},
                                                              {5, "sprites/other.png"}}));
    ASSERT_EQ(packed.size(), std::size_t(kHeaderFloats + 3 * kItemFloats));
    EXPECT_EQ(std::vector<float>(packed.begin(), packed.begin() + kHeaderFloats),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 1, 0, 226, 1170, 2080}));
    const float* s = packed.data() + kHeaderFloats;
    // In order: the kind, four corners, four texture points, the colour, the sprite's number 4,
    // then two zeros, since a sprite has no font size or boldness.
    EXPECT_EQ(std::vector<float>(s, s + kItemFloats),
              (std::vector<float>{0, 1,    2, 3, 4, 5, 6,    7,     8,     0, 1, 0.5f,
                                  1, 0.5f, 0, 0, 0, 1, 0.5f, 0.25f, 0.75f, 4, 0, 0}));
    const float* g = s + kItemFloats;
    EXPECT_EQ(g[kKind], kGlyph);
    // The same place holds a sprite's number or a glyph's code point, here 55, so the kind must be
    // read first.
    EXPECT_EQ(g[kWhat], float(U'7'));
    EXPECT_EQ(g[kFontPixels], 96);
    EXPECT_EQ(g[kBold], 1);
    EXPECT_EQ((s + 2 * kItemFloats)[kWhat], 5); // met later: the next number
}

} // namespace
} // namespace td::web
