/*
 * Drives the keyboard focus through a real scene: which buttons it can reach and in what order,
 * how keys move it and press with it, what hides it, and how another key receiver takes
 * precedence. FocusStage builds a canvas with the focus and its frame; tests add buttons, send
 * keys one frame at a time and read the focused button's name and the click log. State carries
 * over from key to key, so the steps within a test depend on their order.
 */
#include "engine/ui/Focus.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td::test {
namespace {

/// A screen canvas with the focus and its frame, and buttons that log their clicks.
struct FocusStage {
    TestWorld w;
    GameObject& ui = w.scene->CreateObject("UI");
    std::vector<std::string> clicked;
    UIFocus* focus = nullptr;
    UIFrame* frame = nullptr;

    // The frame starts inactive because nothing is focused before the first key. The margin is
    // added on every side: 10 makes the frame of a 200 x 100 button 220 x 120.
    FocusStage() {
        ui.AddComponent<Canvas>();
        ui.AddComponent<UIRect>().size = {1080, 1920};
        GameObject& f = w.scene->CreateObject("Frame", &ui);
        f.AddComponent<UIRect>();
        frame = &f.AddComponent<UIFrame>();
        f.SetActive(false);
        focus = &ui.AddComponent<UIFocus>();
        focus->frame = frame;
        focus->margin = 10;
    }
    // Returns the button so a test can set focusOrder or back on it. The click target captures
    // this, so the stage must not be moved once it has buttons.
    UIButton& Button(const std::string& name, Vec2 at, GameObject* parent = nullptr) {
        GameObject& o = w.scene->CreateObject(name, parent ? parent : &ui);
        auto& rect = o.AddComponent<UIRect>();
        rect.anchoredPosition = at;
        rect.size = {200, 100};
        o.AddComponent<UIImage>();
        auto& b = o.AddComponent<UIButton>();
        b.onClick.AddTarget([this, name] { clicked.push_back(name); });
        return b;
    }
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        for (UIButton* b : ReachableButtons(*w.scene))
            out.push_back(b->Owner().Name());
        return out;
    }
    // Runs a frame after the key so that its effect can be read straight away.
    void Key(GameKey key) {
        w.scene->PressKey(key);
        w.Frames(1);
    }
    std::string Focused() { return focus->Focused() ? focus->Focused()->Owner().Name() : ""; }
};

// Left and right differ by 20 units in height, far less than a button's 100, so they count as one
// row and go by x. The -1 puts first ahead of the others although it lies lowest of the four
// expected. The off screen button starts at x 800, beyond the half width of 540.
TEST(Focus, ComesToTheControlsAPressCouldReachInReadingOrderUnlessTheDataOrdersThem) {
    FocusStage s;
    s.Button("right", {200, 400});
    s.Button("left", {-200, 420}); // the same row, a little higher
    s.Button("middle", {0, 0});
    s.Button("first", {0, -400}).focusOrder = -1;
    s.Button("inactive", {0, 200}).Owner().SetActive(false);
    s.Button("off screen", {900, 0});
    GameObject& locked = s.w.scene->CreateObject("Locked", &s.ui);
    locked.AddComponent<UIGroup>().interactable = false;
    s.Button("not interactable", {0, -200}, &locked);
    s.Button("covered", {0, -700});
    GameObject& cover = s.w.scene->CreateObject("Cover", &s.ui);
    cover.AddComponent<UIRect>().anchoredPosition = {0, -700};
    cover.AddComponent<UIImage>(); // drawn over it, so it takes the press
    s.w.Load();
    EXPECT_EQ(s.Order(), (std::vector<std::string>{"first", "left", "right", "middle"}));
}

TEST(Focus, ShowsAtTheFirstKeyMovesByDirectionAndTabPressesAndHidesAtAPointerPress) {
    FocusStage s;
    s.Button("top", {0, 400});
    s.Button("left", {-300, 0});
    s.Button("right", {300, 0});
    s.Button("close", {300, -400}).back = true;
    s.w.Frames(1);
    EXPECT_EQ(s.Focused(), "");
    s.Key(GameKey::Press); // only shows where the focus is
    EXPECT_EQ(s.Focused(), "top");
    EXPECT_TRUE(s.clicked.empty());
    // The frame is around the control, the margin outside it.
    ASSERT_TRUE(s.frame->Owner().ActiveInHierarchy());
    auto* rect = s.frame->Owner().GetComponent<UIRect>();
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, 400);
    EXPECT_FLOAT_EQ(rect->size.x, 220);
    EXPECT_FLOAT_EQ(rect->size.y, 120);
    // The stage gave the frame no children, so the component has made these four itself.
    EXPECT_EQ(s.frame->Owner().Children().size(), 4u);

    // Each step starts where the previous one ended. Down from top finds left and right equally
    // near and takes left; Right from right has nowhere further to go and stays; Previous from
    // top, the first in reading order, wraps to close.
    struct Step {
        GameKey key;
        const char* focused;
    } steps[] = {
        {GameKey::Down, "left"},      {GameKey::Right, "right"}, {GameKey::Right, "right"},
        {GameKey::Up, "top"},         {GameKey::Next, "left"},   {GameKey::Previous, "top"},
        {GameKey::Previous, "close"}, // Tab goes round
    };
    for (const Step& step : steps) {
        s.Key(step.key);
        EXPECT_EQ(s.Focused(), step.focused) << GameKeyName(step.key);
    }
    // From close the focus goes straight up to right, so the press has to log right.
    s.Key(GameKey::Up);
    s.Key(GameKey::Press);
    EXPECT_EQ(s.clicked, (std::vector<std::string>{"right"}));
    s.Key(GameKey::Back); // the screen's way back, wherever the focus is
    EXPECT_EQ(s.clicked, (std::vector<std::string>{"right", "close"}));

    s.w.scene->PressPointer({0, 0}); // on nothing
    s.w.Frames(1);
    EXPECT_EQ(s.Focused(), "");
    EXPECT_FALSE(s.frame->Owner().ActiveInHierarchy());
}

/// Takes the moving keys while on, as the board's cursor does in a round.
class Cursor : public ComponentOf<Cursor, KeyReceiver> {
public:
    static constexpr const char* kTypeName = "Cursor";
    bool on = false;
    std::vector<GameKey> taken;
    // False leaves the key to the focus; true keeps it from going further.
    bool TakeKey(GameKey key) override {
        if (!on) return false;
        taken.push_back(key);
        return true;
    }
    // Hides the focus for as long as it is true, with no key needed.
    bool TakesNavigation() const override { return on; }
};

TEST(Focus, AComponentThatTakesTheKeysHasThemFirstAndTheFocusHidesMeanwhile) {
    FocusStage s;
    s.Button("only", {0, 0});
    Cursor& cursor = s.w.scene->CreateObject("Board").AddComponent<Cursor>();
    s.w.Frames(1);
    s.Key(GameKey::Down);
    EXPECT_EQ(s.Focused(), "only");
    s.w.Frames(1);
    EXPECT_EQ(s.w.scene->IdleFrames(1.0f / 30, 5), 5); // a focus at rest lets the loop sleep
    cursor.on = true;
    s.w.Frames(1);
    EXPECT_EQ(s.Focused(), "");
    // The focus last stood on the button, yet this press must reach the cursor alone.
    s.Key(GameKey::Press);
    EXPECT_EQ(cursor.taken, (std::vector<GameKey>{GameKey::Press}));
    EXPECT_TRUE(s.clicked.empty());
    cursor.on = false; // the keys are still in use: the focus comes back by itself
    s.w.Frames(1);
    EXPECT_EQ(s.Focused(), "only");
}

} // namespace
} // namespace td::test
