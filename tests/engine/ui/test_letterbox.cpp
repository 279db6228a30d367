// The game's portrait screen in an output of any shape, the desktop's window and the page's
// canvas alike, and output points back into the game's viewport.
#include "engine/ui/Letterbox.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(Letterbox, TheGameKeepsItsShapeCentredInAnyWindow) {
    struct Case {
        Vec2 output;
        DrawTarget expected;
    } cases[] = {
        {{540, 960}, {{0, 0}, {540, 960}}},       // exactly the game's shape
        {{1280, 1024}, {{352, 0}, {576, 1024}}},  // wide: bars left and right
        {{540, 1200}, {{0, 120}, {540, 960}}},    // tall: bars above and below
        {{1081, 1920}, {{0, 0}, {1080, 1920}}},   // a pixel too wide: one thin bar
        {{1170, 2532}, {{0, 226}, {1170, 2080}}}, // a tall phone
        {{2000, 1000}, {{718, 0}, {563, 1000}}},  // whole pixels, centred, rounding down
        {{91, 160}, {{0, 0}, {90, 160}}},
    };
    for (const Case& c : cases) {
        DrawTarget t = FitLetterbox(c.output);
        EXPECT_EQ(t, c.expected) << c.output.x << "x" << c.output.y << " gave " << t.origin.x << ","
                                 << t.origin.y << " " << t.size.x << "x" << t.size.y;
    }
}

TEST(Letterbox, WindowPointsMapIntoTheViewportAndNotFromTheBars) {
    DrawTarget t = FitLetterbox({1280, 1024}); // 576 wide from x = 352
    Vec2 viewport{1080, 1920};
    auto centre = OutputToViewport({352 + 288, 512}, t, viewport);
    ASSERT_TRUE(centre);
    EXPECT_FLOAT_EQ(centre->x, 540);
    EXPECT_FLOAT_EQ(centre->y, 960);
    auto corner = OutputToViewport({352, 0}, t, viewport);
    ASSERT_TRUE(corner);
    EXPECT_FLOAT_EQ(corner->x, 0);
    EXPECT_FALSE(OutputToViewport({351.5f, 512}, t, viewport)); // on the left bar
    EXPECT_FALSE(OutputToViewport({352 + 576, 512}, t, viewport));
}

} // namespace
} // namespace td
