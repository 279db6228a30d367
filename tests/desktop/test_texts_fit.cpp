#ifdef TILEDRIFT_HAS_SDL
#include "app/common/Headless.h"
#include "desktop/SdlSupport.h"
#include "engine/anim/Effects.h"

#include <gtest/gtest.h>

#include <string>

namespace td::sdl {
namespace {

float WidthOf(const std::string& text, float fontSize, bool bold) {
    float width = 0;
    for (char32_t c : DecodeUtf8(text))
        width += test::GameFonts().Advance(c, fontSize, bold);
    return width;
}

void CheckTexts(const GameObject& object, const std::string& path) {
    const std::string here = path + "/" + object.Name();
    const auto* label = object.GetComponent<UIText>();
    const auto* rect = object.GetComponent<UIRect>();
    if (label && rect) {
        // What a notice shows, or a label's own text (a number that a notice fills in is
        // given four digits).
        std::string shown = label->text;
        if (const auto* notice = object.GetComponent<FloatingText>()) {
            shown = notice->text;
            if (auto at = shown.find("{}"); at != std::string::npos) shown.replace(at, 2, "8888");
        }
        EXPECT_LE(WidthOf(shown, label->fontSize, label->bold), rect->size.x)
            << here << ": \"" << shown << "\" runs out of its box";
    }
    for (const auto& child : object.Children())
        CheckTexts(*child, here);
}

/// Texts are laid out on one line: each must fit the box it is drawn in, with the font the
/// game draws it in, or it runs over the panels and off a phone's screen.
TEST(Texts, EveryTextOfTheShippedSceneFitsItsBox) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    HeadlessGame game(options);
    ASSERT_EQ(game.Load(), std::nullopt);
    for (const auto& root : game.GetScene().Roots())
        CheckTexts(*root, "");
}

} // namespace
} // namespace td::sdl
#endif
