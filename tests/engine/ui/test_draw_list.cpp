/*
 * Builds small scenes, turns them into draw lists and compares the resulting quads, glyph runs,
 * colours, order and hash with values worked out by hand or by the engine's own transforms. A
 * Stage holds the scene, the output target and one list; a test adds images to it, adjusts them
 * and calls Build, which loads the world and refills that list. The last tests tie drawing to its
 * neighbours: a press must reach the control drawn on top, and the clear colour must come from the
 * camera that Camera::Main picks.
 */
#include "engine/ui/DrawList.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace td::test {
namespace {

/// A scene with a main camera (half height 5 world units), a world-space board and a
/// screen-space canvas, drawn into a 1080 x 1920 output unless a test says otherwise.
struct Stage {
    // Must stay ahead of the references below: members are initialised in declaration order, and
    // those call into this world's scene.
    TestWorld w;
    Sprite tile{"tile", "sprites/tile.png"};
    GameObject& cameraObject = w.scene->CreateObject("Camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    GameObject& board = w.scene->CreateObject("Board");
    GameObject& ui = w.scene->CreateObject("UI");
    DrawTarget target{{0, 0}, {1080, 1920}};
    DrawList list;

    Stage() {
        cameraObject.localPosition = {0, 0, -10};
        camera.orthographicSize = 5;
        board.AddComponent<Canvas>().mode = CanvasMode::World;
        ui.AddComponent<Canvas>().mode = CanvasMode::Screen;
        ui.AddComponent<UIRect>().size = {1080, 1920};
    }
    // Adds an image object under parent and returns it, so a test can nest more under it or change
    // its rectangle before Build. Without a sprite the item comes out as a plain DrawKind::Rect.
    GameObject& Image(GameObject& parent, const char* name, Vec2 size, Color color = {1, 1, 1, 1},
                      const Sprite* sprite = nullptr) {
        auto& o = w.scene->CreateObject(name, &parent);
        o.AddComponent<UIRect>().size = size;
        auto& image = o.AddComponent<UIImage>();
        image.color = color;
        image.sprite = sprite;
        return o;
    }
    // Returns the stage's own list, not a copy. Each Build replaces its contents, so a reference
    // kept from an earlier call shows the newest result, and references to single items must not
    // be used after the next call.
    const DrawList& Build(DrawListOptions options = {}) {
        w.Load();
        BuildDrawList(*w.scene, target, list, options);
        return list;
    }
};

// A hundredth of a pixel absorbs float rounding in the transforms; what names the case in the
// failure message.
void ExpectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

// A unit square at the origin reaches 96 px from the centre (540, 960), so upright it spans x 444
// to 636 and y 864 to 1056. Output y grows downwards, which is why the bottom corners have the
// larger y. The corners keep the picture's order, not the screen's: after the quarter turn about
// the screen axis the picture's bottom-left lies at the lower right, (636, 1056).
TEST(DrawList, WorldCornersAreTheTransformedRectangleSeenThroughTheCamera) {
    // 1920 px for 10 world units: 192 px a unit; the world origin is the viewport's centre.
    struct Case {
        const char* name;
        Quat rotation;
        Vec3 scale;
        DrawCorners expected; // bottom-left, bottom-right, top-right, top-left
    } cases[] = {
        {"upright", {}, {1, 1, 1}, {Vec2{444, 1056}, {636, 1056}, {636, 864}, {444, 864}}},
        {"half size", {}, {0.5f, 0.5f, 1}, {Vec2{492, 1008}, {588, 1008}, {588, 912}, {492, 912}}},
        // The miss flip's end: the picture seen from behind, right and left swapped.
        {"half turn about the vertical axis",
         Quat::Euler(0, 180, 0),
         {1, 1, 1},
         {Vec2{636, 1056}, {444, 1056}, {444, 864}, {636, 864}}},
        // Edge-on in the middle of the flip.
        {"quarter turn about the vertical axis",
         Quat::Euler(0, 90, 0),
         {1, 1, 1},
         {Vec2{540, 1056}, {540, 1056}, {540, 864}, {540, 864}}},
        {"quarter turn about the screen axis",
         Quat::Euler(0, 0, 90),
         {1, 1, 1},
         {Vec2{636, 1056}, {636, 864}, {444, 864}, {444, 1056}}},
    };
    for (const Case& c : cases) {
        Stage s;
        auto& tile = s.w.scene->CreateObject("tile", &s.board);
        tile.localRotation = c.rotation;
        tile.localScale = c.scale;
        // The image hangs under the turned object and has no turn of its own, so the corners are
        // right only if the parent's rotation and scale reach it.
        s.Image(tile, "Sprite", {1, 1}, {1, 1, 1, 1}, &s.tile);
        const DrawList& list = s.Build();
        // Stops here on an empty list, before items[0] is read.
        ASSERT_EQ(list.items.size(), 1u) << c.name;
        EXPECT_EQ(list.items[0].kind, DrawKind::Sprite);
        for (int i = 0; i < 4; ++i)
            ExpectNear(list.items[0].corners[i], c.expected[i], c.name);
    }
}

// The expected corners come from TransformPoint and WorldToViewport instead of fixed numbers. They
// can be compared without scaling only while the viewport and the default target have the same
// size.
TEST(DrawList, CornersAgreeWithTheEnginesTransformThroughNestedFrames) {
    Stage s;
    auto& parent = s.w.scene->CreateObject("row", &s.board);
    parent.localPosition = {1.5f, -2, 0};
    parent.localRotation = Quat::Euler(0, 0, 20);
    // An uneven scale above a turned child skews the quad, so combining positions, rotations and
    // scales separately would miss the expected corners.
    parent.localScale = {1.2f, 0.8f, 1};
    auto& tile = s.w.scene->CreateObject("tile", &parent);
    tile.localPosition = {0.5f, 0.25f, 0};
    tile.localRotation = Quat::Euler(0, 40, 15);
    auto& sprite = s.Image(tile, "Sprite", {1.1f, 0.9f}, {1, 1, 1, 1}, &s.tile);
    const DrawList& list = s.Build();
    ASSERT_EQ(list.items.size(), 1u);
    auto* rect = sprite.GetComponent<UIRect>();
    // The same order as DrawCorners: bottom-left, bottom-right, top-right, top-left.
    Vec2 local[4] = {
        rect->Min(), {rect->Max().x, rect->Min().y}, rect->Max(), {rect->Min().x, rect->Max().y}};
    for (int i = 0; i < 4; ++i) {
        Vec2 expected = s.camera.WorldToViewport(sprite.TransformPoint({local[i].x, local[i].y, 0}),
                                                 s.w.scene->ViewportSize());
        ExpectNear(list.items[0].corners[i], expected, "corner");
    }
}

// The size is half the visible height, so a one-unit tile is 1920 / (2 * size) px wide: 300 px at
// 3.2 and 100 px at 9.6.
TEST(DrawList, TheCamerasSizeZoomsTheBoard) {
    for (float size : {3.2f, 9.6f}) {
        Stage s;
        s.camera.orthographicSize = size;
        s.Image(s.board, "tile", {1, 1}, {1, 1, 1, 1}, &s.tile);
        const DrawList& list = s.Build();
        ASSERT_EQ(list.items.size(), 1u);
        EXPECT_NEAR(list.items[0].corners[1].x - list.items[0].corners[0].x, 1920 / (2 * size),
                    0.01f);
    }
}

TEST(DrawList, ScreenCanvasMapsReferenceUnitsOntoTheLetterboxedTarget) {
    Stage s;
    s.target = {{100, 20}, {540, 960}}; // half the reference size, offset by the bars
    auto& bar = s.Image(s.ui, "bar", {200, 100});
    auto* rect = bar.GetComponent<UIRect>();
    // The bar's top centre is pinned to the screen's top centre, so its middle is at x 100 + 540 /
    // 2 = 370 and its half width is 100 units, 50 px. Its bottom is 40 + 100 = 140 units down,
    // which is 70 px after halving, plus the 20 px offset.
    rect->anchor = {0.5f, 1};
    rect->pivot = {0.5f, 1};
    rect->anchoredPosition = {0, -40};
    const DrawList& list = s.Build();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].kind, DrawKind::Rect); // no sprite: a plain rectangle
    // Top edge 40 units below the screen's top, 200 x 100 units, halved into the target.
    ExpectNear(list.items[0].corners[3], {100 + 270 - 50, 20 + 20}, "top-left");
    ExpectNear(list.items[0].corners[1], {100 + 270 + 50, 20 + 70}, "bottom-right");
}

// The red channel tells the images apart in the list. They are created in another order than the
// expected one, so creation order cannot pass by luck: the board's tile is made last but drawn
// first, and the popup is made first but drawn last for its sort order of 5. Inside a canvas a
// parent precedes its children, and a child's subtree precedes the next sibling.
TEST(DrawList, WorldFirstThenScreenCanvasesBySortOrderEachInTreeOrder) {
    Stage s;
    auto& overlay = s.w.scene->CreateObject("Overlay");
    overlay.AddComponent<Canvas>().sortOrder = 5;
    overlay.AddComponent<UIRect>().size = {1080, 1920};
    s.ui.GetComponent<Canvas>()->sortOrder = 1;
    s.Image(overlay, "popup", {10, 10}, {0.9f, 0, 0, 1});
    auto& panel = s.Image(s.ui, "panel", {10, 10}, {0.1f, 0, 0, 1});
    s.Image(panel, "button", {10, 10}, {0.2f, 0, 0, 1});
    s.Image(s.ui, "label", {10, 10}, {0.3f, 0, 0, 1});
    s.Image(s.board, "tile", {1, 1}, {0.05f, 0, 0, 1});
    const DrawList& list = s.Build();
    std::vector<float> order;
    for (auto& item : list.items)
        order.push_back(item.color.r);
    EXPECT_EQ(order, (std::vector<float>{0.05f, 0.1f, 0.2f, 0.3f, 0.9f}));
}

TEST(DrawList, GroupAlphaMultipliesDownAndHiddenThingsAreLeftOut) {
    Stage s;
    auto& menu = s.Image(s.ui, "menu", {100, 100}, {1, 1, 1, 0.8f});
    menu.AddComponent<UIGroup>().alpha = 0.5f;
    auto& inner = s.w.scene->CreateObject("inner", &menu);
    inner.AddComponent<UIGroup>().alpha = 0.5f;
    s.Image(inner, "button", {10, 10}, {1, 1, 1, 1});
    s.Image(menu, "inactive", {10, 10}).SetActive(false);
    s.Image(menu, "disabled", {10, 10}).GetComponent<UIImage>()->SetEnabled(false);
    s.Image(menu, "clear", {10, 10}, {1, 1, 1, 0});
    auto& away = s.Image(s.ui, "parked", {100, 100});
    // The square is centred at x 540 + 1500 = 2040, so its left edge at 1990 is well past the
    // screen's 1080.
    away.GetComponent<UIRect>()->anchoredPosition = {1500, 0}; // off the screen, to the right

    // Only the menu and the button remain. With includeHidden the inactive, disabled, clear and
    // parked images join them, which makes the six expected below.
    const DrawList& shown = s.Build();
    ASSERT_EQ(shown.items.size(), 2u);
    EXPECT_FLOAT_EQ(shown.items[0].color.a, 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(shown.items[1].color.a, 0.25f);

    // Prepared as if shown: every image, wherever it is.
    EXPECT_EQ(s.Build({.includeHidden = true}).items.size(), 6u);
}

// The bar runs from x 140 to 940. A quarter fill keeps its left 200 px, up to 340, and cuts the
// picture's u range to 0 to 0.25 as well, so the picture is cropped instead of squeezed.
TEST(DrawList, HorizontalFillCropsTheQuadAndItsPictureFromTheRight) {
    Stage s;
    auto& bar = s.Image(s.ui, "bar", {800, 40}, {1, 1, 1, 1}, &s.tile);
    auto* image = bar.GetComponent<UIImage>();
    image->fillMethod = FillMethod::Horizontal;
    image->SetFillAmount(0.25f);
    const DrawList& list = s.Build();
    ASSERT_EQ(list.items.size(), 1u);
    const DrawItem& item = list.items[0];
    EXPECT_NEAR(item.corners[0].x, 540 - 400, 0.01f);
    EXPECT_NEAR(item.corners[1].x, 540 - 400 + 200, 0.01f);
    EXPECT_FLOAT_EQ(item.uv[1].x, 0.25f);
    EXPECT_FLOAT_EQ(item.uv[0].x, 0);

    // An empty bar gives no item at all rather than one of zero width. The item reference above
    // must not be used once Build runs again.
    image->SetFillAmount(0);
    EXPECT_TRUE(s.Build().items.empty());
}

TEST(DrawList, TextIsOneGlyphPerCharacterInItsLayoutBoxes) {
    Stage s;
    s.target = {{0, 0}, {540, 960}};
    auto& label = s.w.scene->CreateObject("score", &s.ui);
    label.AddComponent<UIRect>().size = {400, 100};
    auto& text = label.AddComponent<UIText>();
    text.text = "57";
    text.fontSize = 80;
    text.color = {1, 1, 0, 1};
    const DrawList& list = s.Build();
    ASSERT_EQ(list.texts.size(), 1u);
    // A run holds no glyph quads itself: it names a range of list.items, itemCount long from
    // firstItem.
    const DrawText& run = list.texts[0];
    EXPECT_EQ(run.text, "57");
    EXPECT_FLOAT_EQ(run.fontPixels, 40); // 80 units at half scale
    ASSERT_EQ(run.itemCount, 2u);
    // Layout boxes are in canvas units around the label's centre with y up. That centre is also
    // the target's, (270, 480), hence the halving and the minus on y.
    auto layout = text.Layout();
    for (std::uint32_t i = 0; i < run.itemCount; ++i) {
        const DrawItem& glyph = list.items[run.firstItem + i];
        EXPECT_EQ(glyph.kind, DrawKind::Glyph);
        EXPECT_EQ(glyph.codepoint, char32_t(text.text[i]));
        ExpectNear(glyph.corners[0],
                   {270 + layout[i].bottomLeft.x / 2, 480 - layout[i].bottomLeft.y / 2},
                   "glyph box");
    }
}

TEST(DrawList, HashChangesWithWhatIsSeenAndOnlyThen) {
    Stage s;
    auto& tile = s.Image(s.board, "tile", {1, 1}, {1, 1, 1, 1}, &s.tile);
    // Rebuilds the list on each call, so equal hashes show that equal content hashes alike across
    // builds, not that an old value was kept.
    auto hashNow = [&] { return s.Build().Hash(); };
    std::uint64_t rest = hashNow();
    s.w.Frames(3);
    EXPECT_EQ(hashNow(), rest);

    // A hundredth of a unit on the board is 1.92 px, a small but visible move.
    tile.GetComponent<UIRect>()->anchoredPosition.x += 0.01f;
    std::uint64_t moved = hashNow();
    EXPECT_NE(moved, rest);
    tile.GetComponent<UIImage>()->color.g = 0.5f;
    EXPECT_NE(hashNow(), moved);
    // Undoing the colour must bring back the earlier hash, which shows that no history of changes
    // gets into it.
    tile.GetComponent<UIImage>()->color.g = 1;
    EXPECT_EQ(hashNow(), moved);
    s.target.size = {540, 960};
    EXPECT_NE(hashNow(), moved);
}

TEST(ScreenLayers, APressReachesWhatIsDrawnOnTop) {
    // Two screen canvases with a button each on the same spot; the one of the higher sort
    // order comes first in the tree, so tree order alone would get it wrong.
    Stage s;
    std::vector<std::string> clicked;
    // Red tells the buttons apart in the draw list, and the name does so in the click log.
    auto button = [&](GameObject& parent, const char* name, float red) {
        GameObject& o = s.Image(parent, name, {200, 200}, {red, 0, 0, 1});
        auto& b = o.AddComponent<UIButton>();
        b.onClick.AddTarget([&clicked, name] { clicked.push_back(name); });
    };
    auto& overlay = s.w.scene->CreateObject("Overlay");
    overlay.AddComponent<Canvas>().sortOrder = 5;
    overlay.AddComponent<UIRect>().size = {1080, 1920};
    s.ui.GetComponent<Canvas>()->sortOrder = 1;
    s.ui.SetParent(nullptr); // the last root now
    button(overlay, "top", 0.9f);
    button(s.ui, "below", 0.1f);
    const DrawList& list = s.Build();
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_FLOAT_EQ(list.items.back().color.r, 0.9f);
    // The centre of the screen, inside both 200 x 200 buttons; only the upper one may log a click.
    s.w.scene->PressPointer({540, 960});
    s.w.Frames(1);
    EXPECT_EQ(clicked, (std::vector<std::string>{"top"}));
}

TEST(ScreenLayers, TheMainCameraIsTheFirstEnabledOneOnALiveActiveObject) {
    struct Case {
        const char* name;
        // Applied after the world is loaded, so each case alters a scene that is already set up.
        std::function<void(Stage&)> change;
        const char* expected; // object name, or "" for none
    } cases[] = {
        {"as set up", [](Stage&) {}, "Camera"},
        {"disabled", [](Stage& s) { s.camera.SetEnabled(false); }, "Second"},
        {"object inactive", [](Stage& s) { s.cameraObject.SetActive(false); }, "Second"},
        {"parent inactive",
         [](Stage& s) {
             auto& holder = s.w.scene->CreateObject("Holder");
             s.cameraObject.SetParent(&holder);
             holder.SetActive(false);
         },
         "Second"},
        {"being destroyed", [](Stage& s) { s.w.scene->Destroy(s.cameraObject); }, "Second"},
        {"none left",
         [](Stage& s) {
             s.camera.SetEnabled(false);
             s.w.scene->Find("Second")->SetActive(false);
         },
         ""},
    };
    for (const Case& c : cases) {
        Stage s;
        auto& second = s.w.scene->CreateObject("Second");
        second.AddComponent<Camera>().background = {0, 1, 0, 1};
        s.w.Load();
        c.change(s);
        // Asked with no frame in between, so an object passed to Destroy must be ruled out at
        // once, not only when it is finally removed.
        const Camera* main = Camera::Main(*s.w.scene);
        EXPECT_EQ(main ? main->Owner().Name() : "", c.expected) << c.name;
        // Drawing clears with the colour of the same camera.
        s.Build();
        // With no camera left there is no background to compare, but the Build above must still
        // get through that case.
        if (main) {
            EXPECT_EQ(s.list.clearColor, main->background) << c.name;
        }
    }
}

} // namespace
} // namespace td::test
