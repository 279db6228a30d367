#ifdef TILEDRIFT_HAS_SDL
#include "app/common/StandInAdvert.h"
#include "backends/sdl/Notice.h"
#include "backends/sdl/Offscreen.h"
#include "data/GameData.h"
#include "desktop/SdlSupport.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>

namespace td::test {
namespace {

/// A small scene drawn offscreen with the game's own pictures and font: a camera looking at a
/// world-space board (2 world units a tile) and a screen canvas, into a 540 x 960 picture.
struct Drawn {
    TestWorld w;
    GameData data;
    Sprite blue{"tile_blue", "sprites/tile_blue.png"};
    Sprite play{"button_play", "sprites/button_play.png"};
    Sprite fill{"bar_fill", "sprites/bar_fill.png"};
    GameObject& board = w.scene->CreateObject("Board");
    GameObject& ui = w.scene->CreateObject("UI");
    std::unique_ptr<sdl::Offscreen> picture;

    explicit Drawn(int width = 540, int height = 960) {
        EnsureSdl();
        w.services.fonts.Use(GameFonts());
        data.root = TILEDRIFT_ASSETS;
        auto& camera = w.scene->CreateObject("Camera");
        camera.localPosition = {0, 0, -10};
        auto& c = camera.AddComponent<Camera>();
        c.orthographicSize = 5;
        c.background = {0, 0, 0, 1};
        board.AddComponent<Canvas>().mode = CanvasMode::World;
        ui.AddComponent<Canvas>();
        ui.AddComponent<UIRect>().size = {1080, 1920};
        picture = std::make_unique<sdl::Offscreen>(width, height, data, GameFonts(), w.log);
    }
    GameObject& Image(GameObject& parent, Vec2 position, Vec2 size, const Sprite* sprite,
                      Color color = {1, 1, 1, 1}) {
        auto& o = w.scene->CreateObject("image", &parent);
        auto& rect = o.AddComponent<UIRect>();
        rect.anchoredPosition = position;
        rect.size = size;
        auto& image = o.AddComponent<UIImage>();
        image.sprite = sprite;
        image.color = color;
        return o;
    }
    /// A tile on the board: an object at a world position with its picture on a child.
    GameObject& Tile(Vec3 position, const Sprite* sprite, Color color) {
        auto& tile = w.scene->CreateObject("tile", &board);
        tile.localPosition = position;
        Image(tile, {}, {2, 2}, sprite, color);
        return tile;
    }
    const DrawList& Render() {
        w.Load();
        return picture->Render(*w.scene);
    }
    Rgb At(int x, int y) const { return Rgb::Of(picture->Pixel(x, y)); }
};

Rgb Tinted(Color tint, int grey) {
    float g = float(grey);
    return {int(std::lround(tint.r * g)), int(std::lround(tint.g * g)),
            int(std::lround(tint.b * g))};
}

/// Hand-made lists for a 600 x 960 picture, whose 540 x 960 target leaves bars at the sides.
struct Lists {
    Sprite blue{"tile_blue", "sprites/tile_blue.png"};
    Sprite play{"button_play", "sprites/button_play.png"};
    DrawTarget target{{30, 0}, {540, 960}};

    DrawList Empty() const {
        DrawList list;
        list.target = target;
        list.clearColor = {0.1f, 0.1f, 0.15f, 1};
        return list;
    }
    static DrawCorners Box(float x, float y, float w, float h) {
        return {Vec2{x, y + h}, Vec2{x + w, y + h}, Vec2{x + w, y}, Vec2{x, y}};
    }
    static void Rect(DrawList& list, float x, float y, float w, float h, Color color) {
        DrawItem item;
        item.kind = DrawKind::Rect;
        item.corners = Box(x, y, w, h);
        item.color = color;
        list.items.push_back(item);
    }
    static void Picture(DrawList& list, const Sprite& sprite, float x, float y, float size) {
        DrawItem item;
        item.kind = DrawKind::Sprite;
        item.corners = Box(x, y, size, size);
        item.uv = {Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}};
        item.color = {1, 1, 1, 1};
        item.sprite = &sprite;
        list.items.push_back(item);
    }
    /// A label whose first glyph's layout box starts at x, y (top left).
    static void Label(DrawList& list, const std::string& text, float x, float y, float px) {
        DrawText run;
        run.text = text;
        run.fontPixels = px;
        run.color = {1, 1, 1, 1};
        run.firstItem = std::uint32_t(list.items.size());
        run.itemCount = std::uint32_t(text.size());
        float height = GameFonts().Ascent(px) + GameFonts().Descent(px);
        for (char c : text) {
            float advance = GameFonts().Advance(char32_t(c), px, true);
            DrawItem item;
            item.kind = DrawKind::Glyph;
            item.corners = Box(x, y, advance, height);
            item.color = run.color;
            item.codepoint = char32_t(c);
            item.text = std::uint32_t(list.texts.size());
            list.items.push_back(item);
            x += advance;
        }
        list.texts.push_back(run);
    }
};

TEST(Renderer, DrawingOnlyWhatChangedGivesTheSamePictureAsDrawingItAll) {
    EnsureSdl();
    Lists l;
    const Color red{0.9f, 0.2f, 0.2f, 1}, green{0.2f, 0.8f, 0.3f, 0.6f};
    // The frame before: a backdrop, two tiles, a translucent rectangle over one, a label.
    auto before = [&] {
        DrawList list = l.Empty();
        Lists::Rect(list, 30, 0, 540, 120, red);
        Lists::Picture(list, l.blue, 100, 300, 160);
        Lists::Picture(list, l.play, 300, 300, 160);
        Lists::Rect(list, 140, 340, 200, 80, green);
        Lists::Label(list, "1234", 200, 40, 48);
        return list;
    };
    struct Case {
        const char* name;
        std::function<void(DrawList&)> change;
        bool paintsAll = false;
    } cases[] = {
        {"nothing", [](DrawList&) {}},
        {"a tile glides a little",
         [](DrawList& d) { d.items[1].corners = Lists::Box(110, 330, 160, 160); }},
        {"a tile is taken away", [](DrawList& d) { d.items.erase(d.items.begin() + 2); }},
        {"a tile comes in over the rest",
         [&](DrawList& d) { Lists::Picture(d, l.blue, 250, 350, 160); }},
        {"two overlapping items change places",
         [](DrawList& d) { std::swap(d.items[2], d.items[3]); }},
        {"a colour changes under a picture",
         [](DrawList& d) {
             d.items[0].color = {0.2f, 0.3f, 0.9f, 1};
         }},
        {"a label's digit changes",
         [](DrawList& d) {
             DrawList fresh = Lists{}.Empty();
             Lists::Label(fresh, "1834", 200, 40, 48);
             d.items[5].codepoint = fresh.items[1].codepoint;
             d.items[5].corners = fresh.items[1].corners;
         }},
        {"a rectangle reaches past the target into the bars",
         [](DrawList& d) { d.items[0].corners = Lists::Box(0, 0, 600, 130); }},
        {"the background changes",
         [](DrawList& d) {
             d.clearColor = {0.3f, 0.1f, 0.1f, 1};
         },
         true},
    };
    for (const Case& c : cases) {
        Log log;
        AssetFolder data;
        data.root = TILEDRIFT_ASSETS;
        sdl::Offscreen changed(600, 960, data, GameFonts(), log),
            whole(600, 960, data, GameFonts(), log);
        changed.Drawer().drawChangesOnly = true;
        DrawList first = before(), next = before();
        c.change(next);
        changed.Draw(first);
        ASSERT_TRUE(changed.Drawer().PaintedAll()) << c.name;
        changed.Draw(next);
        whole.Draw(next);
        EXPECT_EQ(changed.Drawer().PaintedAll(), c.paintsAll) << c.name;
        if (std::string(c.name) == "nothing") {
            EXPECT_TRUE(changed.Drawer().Painted().empty());
        }
        int differ = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 600; ++x)
                differ += changed.Pixel(x, y) != whole.Pixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
}

/// Every pixel of two pictures of the same size that differs.
int Differences(const sdl::Offscreen& a, const sdl::Offscreen& b) {
    int differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            differ += a.Pixel(x, y) != b.Pixel(x, y);
    return differ;
}

// A small tile with transparent corners over one colour is copied from a picture made over
// that colour; wherever it lies over anything else it is blended. Either way the pixels are those
// blending gives, in a first frame and in one that paints only what changed.
TEST(Renderer, PicturesOverOneColourAreCopiedAsBlendingWouldHaveDrawnThem) {
    EnsureSdl();
    Lists l;
    Sprite white{"white", "sprites/white.png"};
    const Color solid{0.8f, 0.3f, 0.2f, 1}, clear{0.2f, 0.8f, 0.3f, 0.6f};
    struct Case {
        const char* name;
        std::function<void(DrawList&)> make;
        std::size_t flattened;
    } cases[] = {
        {"on the background", [&](DrawList& d) { Lists::Picture(d, l.blue, 100, 300, 60); }, 1},
        {"on an opaque rectangle",
         [&](DrawList& d) {
             Lists::Rect(d, 60, 250, 300, 300, solid);
             Lists::Picture(d, l.blue, 100, 300, 60);
         },
         1},
        {"on a picture of one colour",
         [&](DrawList& d) {
             Lists::Picture(d, white, 60, 250, 300);
             d.items.back().color = solid;
             Lists::Picture(d, l.blue, 100, 300, 60);
         },
         1},
        {"on a translucent rectangle",
         [&](DrawList& d) {
             Lists::Rect(d, 60, 250, 300, 300, clear);
             Lists::Picture(d, l.blue, 100, 300, 60);
         },
         0},
        {"across a rectangle's edge",
         [&](DrawList& d) {
             Lists::Rect(d, 60, 250, 60, 300, solid);
             Lists::Picture(d, l.blue, 100, 300, 60);
         },
         0},
        {"over another tile, which lies on the background",
         [&](DrawList& d) {
             Lists::Picture(d, l.blue, 100, 300, 60);
             Lists::Picture(d, l.play, 130, 320, 60);
         },
         1},
        {"translucent itself",
         [&](DrawList& d) {
             Lists::Picture(d, l.blue, 100, 300, 60);
             d.items.back().color.a = 0.5f;
         },
         0},
        {"mirrored",
         [&](DrawList& d) {
             Lists::Picture(d, l.play, 100, 300, 60);
             std::swap(d.items.back().corners[0], d.items.back().corners[1]);
             std::swap(d.items.back().corners[2], d.items.back().corners[3]);
         },
         1},
        {"large (a fifth of the screen): not worth its copy",
         [&](DrawList& d) { Lists::Picture(d, l.blue, 100, 300, 320); }, 0},
        {"reaching past the target into the bars",
         [&](DrawList& d) { Lists::Picture(d, l.blue, 10, 300, 60); }, 1},
    };
    for (const Case& c : cases) {
        Log log;
        AssetFolder data;
        data.root = TILEDRIFT_ASSETS;
        sdl::Offscreen flat(600, 960, data, GameFonts(), log),
            blended(600, 960, data, GameFonts(), log);
        flat.Drawer().FlattenOverSolid(flat.Format());
        for (sdl::Offscreen* o : {&flat, &blended})
            o->Drawer().drawChangesOnly = true;
        DrawList list = l.Empty();
        c.make(list);
        flat.Draw(list);
        blended.Draw(list);
        EXPECT_EQ(flat.Drawer().GetStats().flattened, c.flattened) << c.name;
        EXPECT_EQ(blended.Drawer().GetStats().flattened, 0u) << c.name;
        EXPECT_EQ(Differences(flat, blended), 0) << c.name;
        // Everything glides down by 7 pixels: only the changed area is painted again.
        for (DrawItem& item : list.items)
            for (Vec2& corner : item.corners)
                corner.y += 7;
        flat.Draw(list);
        blended.Draw(list);
        EXPECT_FALSE(flat.Drawer().PaintedAll()) << c.name;
        EXPECT_EQ(Differences(flat, blended), 0) << c.name << ", moved";
    }
}

// Where only what changed is painted, a move by a fraction of a pixel that leaves every item
// on the same pixels paints nothing (the time bar shrinks by less than a pixel most frames);
// a move onto other pixels paints them.
TEST(Renderer, AMoveByLessThanAPixelPaintsNothing) {
    EnsureSdl();
    Lists l;
    Sprite fill{"bar_fill", "sprites/bar_fill.png"};
    auto list = [&](float dx) {
        DrawList d = l.Empty();
        Lists::Rect(d, 60 + dx, 100, 300, 40, {0.8f, 0.3f, 0.2f, 1});
        Lists::Picture(d, l.blue, 100 + dx, 300, 160);
        Lists::Picture(d, fill, 100 + dx, 600, 160);
        d.items.back().uv = {Vec2{0, 1}, Vec2{0.5f, 1}, Vec2{0.5f, 0}, Vec2{0, 0}};
        Lists::Label(d, "7", 200 + dx, 40, 48);
        return d;
    };
    struct Case {
        float dx;
        bool paints;
    } cases[] = {{0.2f, false}, {-0.3f, false}, {1, true}, {0.7f, true}};
    for (const Case& c : cases) {
        Log log;
        AssetFolder data;
        data.root = TILEDRIFT_ASSETS;
        sdl::Offscreen changed(600, 960, data, GameFonts(), log),
            whole(600, 960, data, GameFonts(), log);
        changed.Drawer().drawChangesOnly = true;
        changed.Draw(list(0));
        changed.Draw(list(c.dx));
        whole.Draw(list(c.dx));
        EXPECT_EQ(!changed.Drawer().Painted().empty(), c.paints) << c.dx;
        EXPECT_EQ(Differences(changed, whole), 0) << c.dx;
    }
}

TEST(Renderer, TilesShowTheirKindsTintWhereverAndHoweverTheyStand) {
    // The blue tile's picture is light grey (247) near its left edge: the tint shows there.
    const Color blue{58 / 255.f, 160 / 255.f, 236 / 255.f, 1};
    struct Case {
        const char* name;
        Quat rotation;
        Vec3 scale;
    } cases[] = {
        {"upright", {}, {1, 1, 1}},
        {"growing", {}, {0.6f, 0.6f, 1}},
        {"turned about the screen axis", Quat::Euler(0, 0, 30), {1, 1, 1}},
        {"flipped after a miss", Quat::Euler(0, 180, 0), {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Drawn d;
        auto& tile = d.Tile({0, 0, 0}, &d.blue, blue);
        tile.localRotation = c.rotation;
        tile.localScale = c.scale;
        const DrawList& list = d.Render();
        ASSERT_EQ(list.items.size(), 1u) << c.name;
        // A sixth of the way across the picture, half way up, wherever the tile has turned.
        const DrawCorners& q = list.items[0].corners;
        Vec2 left = (q[0] + q[3]) * 0.5f, right = (q[1] + q[2]) * 0.5f;
        Vec2 p = left + (right - left) * 0.16f;
        Rgb seen = d.At(int(p.x), int(p.y));
        EXPECT_TRUE(Near(seen, Tinted(blue, 247), 8))
            << c.name << ": " << ToString(seen) << " vs " << ToString(Tinted(blue, 247));
    }
}

// A picture drawn a thousand times the screen's size is made no larger than the screen can show
// of it (it was 8192 x 8192, 256 MB, before), and still shows its own middle in the middle.
TEST(Renderer, APictureLargerThanTheScreenIsMadeAtMostAtTheScreensSize) {
    const Color blue{58 / 255.f, 160 / 255.f, 236 / 255.f, 1};
    Drawn normal, huge;
    normal.Tile({0, 0, 0}, &normal.blue, blue);
    huge.Tile({0, 0, 0}, &huge.blue, blue).localScale = {1000, 1000, 1};
    normal.Render();
    huge.Render();
    EXPECT_LE(huge.picture->Drawer().GetStats().textureBytes, std::size_t(540) * 960 * 4);
    for (auto [x, y] : {std::pair(270, 480), std::pair(269, 479)})
        EXPECT_TRUE(Near(huge.At(x, y), normal.At(x, y), 24))
            << ToString(huge.At(x, y)) << " vs " << ToString(normal.At(x, y));
}

TEST(Renderer, AHalfTurnAboutTheVerticalAxisShowsThePictureFromBehind) {
    // The play button's arrow points right; seen from behind it points left.
    Drawn upright, turned;
    upright.Tile({0, 0, 0}, &upright.play, {1, 1, 1, 1}).localScale = {2, 1, 1};
    auto& back = turned.Tile({0, 0, 0}, &turned.play, {1, 1, 1, 1});
    back.localScale = {2, 1, 1};
    back.localRotation = Quat::Euler(0, 180, 0);
    upright.Render();
    turned.Render();
    int differences = 0, mirrorMismatches = 0;
    for (int y = 400; y < 560; y += 4)
        for (int x = 100; x < 440; x += 4) {
            differences += !Near(upright.At(x, y), turned.At(x, y), 24);
            mirrorMismatches += !Near(upright.At(x, y), turned.At(539 - x, y), 24);
        }
    EXPECT_GT(differences, 50);      // not the same picture
    EXPECT_LT(mirrorMismatches, 10); // the same picture mirrored
}

TEST(Renderer, TheTimerBarsFilledWidthFollowsItsFill) {
    for (float fill : {1.0f, 0.62f, 0.25f}) {
        Drawn d;
        // 850 x 44 reference units, drawn at half size: 425 px wide from x = 57.
        auto& bar = d.Image(d.ui, {0, 0}, {850, 44}, &d.fill, {0, 1, 0, 1});
        auto* image = bar.GetComponent<UIImage>();
        image->fillMethod = FillMethod::Horizontal;
        image->SetFillAmount(fill);
        d.Render();
        int first = -1, last = -1;
        for (int x = 0; x < 540; ++x)
            if (d.At(x, 480).g > 100) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << fill;
        EXPECT_NEAR(first, 57, 3) << fill;
        EXPECT_NEAR(last + 1 - 57, 425 * fill, 3) << fill;
    }
}

TEST(Renderer, TextIsDrawnWhereTheLayoutPutsEachCharacter) {
    // The best-score star is placed from the layout of the last digit: the digit's ink must
    // end where its layout box ends (less the glyph's own margin), at any size.
    for (float fontSize : {64.0f, 130.0f}) {
        Drawn d;
        auto& label = d.w.scene->CreateObject("best", &d.ui);
        label.AddComponent<UIRect>().size = {600, 200};
        auto& text = label.AddComponent<UIText>();
        text.text = "1047";
        text.fontSize = fontSize;
        text.color = {1, 1, 1, 1};
        const DrawList& list = d.Render();
        ASSERT_EQ(list.texts.size(), 1u);
        const DrawItem& last = list.items[list.texts[0].firstItem + 3];
        const DrawItem& first = list.items[list.texts[0].firstItem];
        int inkLeft = 540, inkRight = -1, inkTop = 960;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x)
                if (d.At(x, y).r > 128) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    inkTop = std::min(inkTop, y);
                }
        float em = list.texts[0].fontPixels;
        EXPECT_GE(inkLeft, first.corners[0].x - 1) << fontSize;
        EXPECT_LE(inkLeft, first.corners[0].x + 0.2f * em) << fontSize;
        EXPECT_LE(inkRight, last.corners[1].x + 1) << fontSize;
        EXPECT_GE(inkRight, last.corners[1].x - 0.15f * em) << fontSize;
        EXPECT_GE(inkTop, last.corners[3].y - 1) << fontSize; // digits stay inside the box
    }
}

TEST(Renderer, BoldAndRegularAreMeasuredInTheirOwnFace) {
    auto& fonts = GameFonts();
    EXPECT_GT(fonts.Advance(U'8', 100, true), fonts.Advance(U'8', 100, false));
    EXPECT_FLOAT_EQ(fonts.Advance(U'8', 50, true) * 2, fonts.Advance(U'8', 100, true));
    EXPECT_NEAR(fonts.Ascent(100) + fonts.Descent(100), 116, 2); // DejaVu's line height
}

TEST(Renderer, LetterboxBarsBesideTheGameAndItsBackgroundWithin) {
    Drawn d(800, 800); // the 9:16 game is 450 px wide in the middle of a square window
    d.picture->Drawer().letterbox = {0, 0, 1, 1};
    d.Render();
    EXPECT_EQ(d.At(10, 400), (Rgb{0, 0, 255}));
    EXPECT_EQ(d.At(790, 400), (Rgb{0, 0, 255}));
    EXPECT_EQ(d.At(400, 400), (Rgb{0, 0, 0})); // the camera's background
    EXPECT_EQ(d.picture->Target().size.x, 450);
}

TEST(Renderer, AMissingPictureIsReportedOnceAndDrawsNothing) {
    Drawn d;
    Sprite lost{"lost", "sprites/no_such_file.png"};
    d.Image(d.ui, {0, 0}, {200, 200}, &lost);
    d.Render();
    d.Render();
    EXPECT_EQ(d.At(270, 480), (Rgb{0, 0, 0}));
    auto lines = d.w.capture.Texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"lost\" (sprites/no_such_file.png)"), std::string::npos) << lines[0];
}

TEST(Renderer, PrefetchedPicturesAreReadyWhenTheyAppear) {
    Drawn d;
    auto& popup = d.Image(d.ui, {1500, 0}, {900, 900}, &d.play); // parked off the screen
    d.Render();
    EXPECT_EQ(d.picture->Drawer().GetStats().made, 0u);

    DrawList everything;
    BuildDrawList(*d.w.scene, d.picture->Target(), everything, {.includeHidden = true});
    d.picture->Drawer().Prefetch(everything);
    d.picture->Drawer().FinishPrefetch();
    EXPECT_EQ(d.picture->Drawer().GetStats().made, 1u);

    popup.GetComponent<UIRect>()->anchoredPosition = {0, 0};
    d.Render();
    EXPECT_EQ(d.picture->Drawer().GetStats().made, 1u); // nothing new had to be made
}

TEST(Renderer, APictureOfOneColourIsFilledInAndNeverResampled) {
    Drawn d;
    Sprite white{"white", "sprites/white.png"};
    d.Image(d.ui, {0, 0}, {1080, 1920}, &white, {0.5f, 0.25f, 1, 1}); // a full-screen dimmer
    d.Render();
    EXPECT_EQ(d.At(270, 480), (Rgb{128, 64, 255}));
    EXPECT_EQ(d.At(5, 5), (Rgb{128, 64, 255}));
    EXPECT_EQ(d.picture->Drawer().GetStats().made, 0u);
    EXPECT_EQ(d.picture->Drawer().GetStats().textureBytes, 0u);
}

TEST(Renderer, AtRestOnlyWhatTheScreenShowsAndWillShowIsKept) {
    Drawn d;
    auto& button = d.Image(d.ui, {0, 0}, {420, 170}, &d.play);
    d.Image(d.ui, {1500, 0}, {850, 44}, &d.fill); // parked off the screen, shown later
    d.Render();
    DrawList everything;
    BuildDrawList(*d.w.scene, d.picture->Target(), everything, {.includeHidden = true});
    d.picture->Drawer().Prefetch(everything);
    d.picture->Drawer().FinishPrefetch();
    // An animation leaves the button at small sizes it no longer shows.
    for (float size : {100.0f, 110.0f, 120.0f}) {
        button.GetComponent<UIRect>()->size = {size * 420 / 170, size};
        d.Render();
    }
    auto before = d.picture->Drawer().GetStats();
    EXPECT_EQ(before.textures, 5u);
    d.picture->Drawer().Trim();
    auto after = d.picture->Drawer().GetStats();
    // The button as shown now, and what the prefetch named: the button as it was and the bar.
    EXPECT_EQ(after.textures, 3u);
    d.Render();
    EXPECT_EQ(d.picture->Drawer().GetStats().made, before.made); // nothing had to be made again
}

// A window made huge and small again keeps nothing of the huge sizes once it rests: neither
// their pictures and glyphs, nor what its prefetch had queued for them (it kept 294 MB).
TEST(Renderer, AfterAHugeWindowAtRestOnlyTheSizesOfTheScreenAreKept) {
    auto scene = [](Drawn& d) {
        d.Image(d.ui, {0, 0}, {420, 170}, &d.play);
        d.Image(d.ui, {1500, 0}, {850, 44}, &d.fill); // parked off the screen, shown later
        auto& label = d.w.scene->CreateObject("best", &d.ui);
        label.AddComponent<UIRect>().size = {600, 200};
        auto& text = label.AddComponent<UIText>();
        text.text = "57";
        text.fontSize = 100;
        text.color = {1, 1, 1, 1};
    };
    auto rest = [](Drawn& d) {
        d.Render();
        DrawList everything;
        BuildDrawList(*d.w.scene, d.picture->Target(), everything, {.includeHidden = true});
        d.picture->Drawer().Prefetch(everything);
        d.picture->Drawer().FinishPrefetch();
        d.picture->Drawer().Trim();
        return d.picture->Drawer().GetStats();
    };
    Drawn plain, resized;
    scene(plain);
    scene(resized);
    resized.w.Load();
    DrawList huge, hidden;
    const DrawTarget big{{0, 0}, {4320, 7680}};
    BuildDrawList(*resized.w.scene, big, huge);
    BuildDrawList(*resized.w.scene, big, hidden, {.includeHidden = true});
    resized.picture->Drawer().Draw(huge);
    resized.picture->Drawer().Prefetch(hidden);
    auto shown = rest(plain), kept = rest(resized);
    EXPECT_EQ(kept.textures, shown.textures);
    EXPECT_EQ(kept.textureBytes, shown.textureBytes);
}

// In a window a picture passing through sizes (a zoom out, a tile turning) is drawn from a
// larger size already made, and made at its own size only once a frame asks for it again; the
// picture at rest is then the one made for it. A small picture changing size on its own keeps
// its decoded file for the next sizes, for a moment.
TEST(Renderer, APictureChangingSizeIsDrawnFromALargerOneOrMadeFromItsFile) {
    struct Step {
        float size;       // of the tile, in canvas units
        std::size_t made; // pictures made so far
        std::size_t read; // files read so far
        bool standIn;     // drawn from a larger size
        int frames = 1;   // drawn this many times
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"shrinking, then holding",
         {{120, 1, 1, false},
          {100, 1, 1, true},
          {80, 1, 1, true},
          {80, 2, 2, false},
          {80, 2, 2, false}}},
        {"growing makes every size from one reading",
         {{80, 1, 1, false}, {100, 2, 2, false}, {120, 3, 2, false}}},
        {"back to a size still kept", {{80, 1, 1, false}, {120, 2, 2, false}, {80, 2, 2, false}}},
        {"shrinking after a hold",
         {{120, 1, 1, false}, {110, 1, 1, true}, {110, 2, 2, false}, {90, 2, 2, true}}},
        {"the decoded file goes after a moment",
         {{80, 1, 1, false}, {100, 2, 2, false}, {100, 2, 2, false, 16}, {120, 3, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d;
        d.picture->Drawer().scaleWhileResizing = true;
        auto& tile = d.Image(d.ui, {0, 0}, {80, 80}, &d.blue);
        for (const Step& step : c.steps) {
            tile.GetComponent<UIRect>()->size = {step.size, step.size};
            for (int i = 0; i < step.frames; ++i)
                d.Render();
            auto stats = d.picture->Drawer().GetStats();
            EXPECT_EQ(stats.made, step.made) << step.size;
            EXPECT_EQ(stats.read, step.read) << step.size;
            EXPECT_EQ(d.picture->Drawer().StandInsDrawn(), step.standIn) << step.size;
            EXPECT_GT(d.At(270, 480).b, 100) << step.size; // the blue tile, either way
        }
        // At rest, pixel for pixel the picture made for the size it rests at.
        Drawn fresh;
        auto& alone = fresh.Image(fresh.ui, {0, 0}, {80, 80}, &fresh.blue);
        alone.GetComponent<UIRect>()->size = tile.GetComponent<UIRect>()->size;
        fresh.Render();
        if (!d.picture->Drawer().StandInsDrawn()) {
            std::size_t differ = 0;
            for (int y = 400; y < 560; ++y)
                for (int x = 190; x < 350; ++x)
                    differ += d.At(x, y) != fresh.At(x, y);
            EXPECT_EQ(differ, 0u);
        }
    }
}

TEST(Renderer, PicturesGrowingTogetherKeepNoDecodedFile) {
    Drawn d;
    d.picture->Drawer().scaleWhileResizing = true;
    auto& tile = d.Image(d.ui, {-200, 0}, {80, 80}, &d.blue);
    auto& bar = d.Image(d.ui, {200, 0}, {80, 20}, &d.fill);
    for (float size : {80.0f, 100.0f, 120.0f}) {
        tile.GetComponent<UIRect>()->size = {size, size};
        bar.GetComponent<UIRect>()->size = {size, size / 4};
        d.Render();
    }
    EXPECT_EQ(d.picture->Drawer().GetStats().made, 6u);
    EXPECT_EQ(d.picture->Drawer().GetStats().read, 6u); // each file at each size, read as made
}

TEST(Renderer, PicturesDecodedBeforeTheWindowOpensServeTheFirstFrame) {
    const Color blue{58 / 255.f, 160 / 255.f, 236 / 255.f, 1};
    // Decoded only; made at the window's size too; made at a size the window did not come up
    // at, when the first frame makes its own from the file.
    enum class Made { No, AtTheWindowsSize, AtAnotherSize };
    for (auto [made, pictures, filesRead] : {std::tuple{Made::No, 1u, 0u},
                                             {Made::AtTheWindowsSize, 1u, 0u},
                                             {Made::AtAnotherSize, 2u, 1u}}) {
        SCOPED_TRACE(int(made));
        Drawn d;
        Sprite lost{"lost", "sprites/no_such_file.png"};
        d.Tile({0, 0, 0}, &d.blue, blue);
        d.Image(d.ui, {0, 600}, {100, 100}, &lost);
        d.w.Load();
        DrawList first;
        BuildDrawList(*d.w.scene, d.picture->Target(), first);
        d.picture->Drawer().TakeDecoded(sdl::EarlyDecodes::Start(first, d.data));
        auto decodes = sdl::EarlyDecodes::Start(first, d.data); // replaces the first
        if (made != Made::No) {
            DrawList at;
            DrawTarget target = d.picture->Target();
            if (made == Made::AtAnotherSize) target.size = target.size * 0.9f;
            BuildDrawList(*d.w.scene, target, at);
            decodes.MakeAt(at);
        }
        d.picture->Drawer().TakeDecoded(std::move(decodes));
        d.Render();
        EXPECT_TRUE(Near(d.At(270 - 60, 480), Tinted(blue, 247), 8))
            << ToString(d.At(270 - 60, 480));
        EXPECT_EQ(d.picture->Drawer().GetStats().made, pictures);
        EXPECT_EQ(d.picture->Drawer().GetStats().read, filesRead);
        ASSERT_EQ(d.w.capture.Texts().size(), 1u); // the missing picture, reported once
        EXPECT_NE(d.w.capture.Texts()[0].find("\"lost\""), std::string::npos);
    }
}

TEST(Renderer, TheTestAdvertCoversTheGameWithItsCountdown) {
    Drawn d;
    d.Tile({0, 0, 0}, &d.blue, {1, 0, 0, 1});
    DrawList list = d.Render();
    d.picture->Draw(list);
    auto tile = d.At(270, 480);
    sdl::AppendNotice(list, GameFonts(), {StandInAdvertLines(1.2f, "Esc"), 0.5f});
    d.picture->Draw(list);
    EXPECT_NE(d.At(270, 480), tile); // the tile is hidden under the notice
    EXPECT_EQ(d.At(270, 480), d.At(100, 480)) << "behind the lines, one card";
    std::vector<std::string> lines;
    for (auto& run : list.texts) {
        lines.push_back(run.text);
        for (std::uint32_t i = 0; i < run.itemCount; ++i) { // every line fits the screen
            EXPECT_GE(list.items[run.firstItem + i].corners[0].x, 0) << run.text;
            EXPECT_LE(list.items[run.firstItem + i].corners[1].x, 540) << run.text;
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Test advert", "A stand-in for a rewarded video",
                                               "Your reward in 2 seconds",
                                               "Esc closes it early, without the reward"}));
    EXPECT_EQ(StandInAdvertLines(0.3f, "Esc")[2], "Your reward in 1 second");
}

} // namespace
} // namespace td::test
#endif
