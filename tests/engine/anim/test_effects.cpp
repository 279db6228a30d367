// The presentation effects: each shows at once when played, is gone again after its time,
// leaves what it animated as it found it, and leaves the scene at rest.

#include "engine/anim/Effects.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// RunToRest adds this much for each frame it runs, so the time it returns is right only while
// Frames(1) advances the world by the same step.
constexpr float kStep = 1.0f / 30;

/// A screen canvas of the reference size with an element on it.
struct EffectWorld : TestWorld {
    GameObject& canvas;
    // The scene belongs to the TestWorld base, which is built before the members, so the canvas
    // reference can be bound to an object of that scene here.
    EffectWorld() : canvas(scene->CreateObject("Screen")) {
        canvas.AddComponent<Canvas>();
        canvas.AddComponent<UIRect>().size = {1080, 1920};
    }
    // The new object is a direct child of the canvas, so the anchored positions of two elements
    // made this way can be compared with each other.
    GameObject& Element(const std::string& name, Vec2 position = {}) {
        GameObject& o = scene->CreateObject(name, &canvas);
        o.AddComponent<UIRect>().anchoredPosition = position;
        return o;
    }
    /// Runs frames until the scene has nothing to do (at most seconds), and says how long.
    float RunToRest(float seconds) {
        float t = 0;
        // IdleFrames(kStep, 1) answers 0 while the very next frame has work. The loop also ends at
        // the limit, so a scene that never rests returns about `seconds`; that is why callers
        // compare the result with a smaller bound. A scene already at rest returns 0.
        while (scene->IdleFrames(kStep, 1) == 0 && t < seconds) {
            Frames(1);
            t += kStep;
        }
        return t;
    }
};

struct RecordingHaptics : IHaptics {
    std::vector<int> pulses;
    void Vibrate(int milliseconds) override { pulses.push_back(milliseconds); }
};

TEST(PunchScale, GrowsAtOnceAndComesBackToItsRestingScaleEvenWhenPunchedAgainMidway) {
    EffectWorld w;
    GameObject& button = w.Element("Button");
    // The resting scale is 2 rather than 1, so an effect that simply put the scale back to 1 would
    // fail below.
    button.localScale = {2, 2, 1};
    auto& punch = button.AddComponent<PunchScale>();
    punch.sound = {"Effects", "click"};
    w.Frames(1);

    punch.Punch();
    w.Frames(2);
    EXPECT_GT(button.localScale.x, 2.0f) << "bigger within the first frames";
    punch.Punch(); // again, mid-punch
    w.Frames(1);
    // The second punch must start from the resting scale, not from the enlarged one. With a punch
    // factor of 1.2, for example, one punch reaches at most 2.4, while a punch stacked on another
    // could go up to 2.88.
    EXPECT_LE(button.localScale.x, 2.0f * punch.scale.x + 1e-4f) << "never beyond one punch";
    EXPECT_LT(w.RunToRest(1), punch.duration + 2 * kStep);
    // The comparison is exact: the effect has to end on the resting scale itself, because rounding
    // left over from the animation would add up over many punches.
    EXPECT_EQ(button.localScale, (Vec3{2, 2, 1}));
    EXPECT_FALSE(punch.Punching());
    // The punch that interrupted the first one plays its sound too, so the click is recorded
    // twice, as group and name joined by a slash.
    EXPECT_EQ(w.audio.Played(), (std::vector<std::string>{"Effects/click", "Effects/click"}));
}

TEST(PunchScale, ASilentPunchPlaysNoSound) {
    EffectWorld w;
    auto& punch = w.Element("Bar").AddComponent<PunchScale>();
    w.Frames(1);
    punch.Punch();
    w.RunToRest(1);
    EXPECT_TRUE(w.audio.Played().empty());
}

TEST(Flash, ShowsItsColourOverThePointAndFadesOutCompletely) {
    EffectWorld w;
    GameObject& target = w.Element("Tile", {100, -200});
    GameObject& flashObject = w.Element("Flash");
    auto& image = flashObject.AddComponent<UIImage>();
    image.color.a = 0;
    auto& flash = flashObject.AddComponent<Flash>();
    // Flash and target share the canvas as parent, so the flash lands on the target when it takes
    // the same anchored position, {100, -200}.
    flash.from = Weak<UIRect>(target.GetComponent<UIRect>());
    w.Frames(1);

    flash.Play();
    // No frame runs between Play and these checks, so Play itself has to set the colour and the
    // position; leaving either to the next Update would fail.
    EXPECT_EQ(image.color, flash.color) << "at once, in the press's frame";
    EXPECT_EQ(flashObject.GetComponent<UIRect>()->anchoredPosition, (Vec2{100, -200}));
    // The two extra frames allow for beginning in one frame and for the duration not being a whole
    // number of frames.
    EXPECT_LT(w.RunToRest(2), flash.duration + 2 * kStep);
    EXPECT_EQ(image.color.a, 0.0f);
}

TEST(FloatingText, ShowsTheNumberWhereItStartsThenRisesAndIsGoneAfterItsDuration) {
    EffectWorld w;
    GameObject& marker = w.Element("Marker", {-300, 400});
    // The object rests at {5, 5}, away from the marker, so the position checked after ShowNumber
    // can only come from `from`.
    GameObject& popObject = w.Element("Pop", {5, 5});
    auto& label = popObject.AddComponent<UIText>();
    auto& group = popObject.AddComponent<UIGroup>();
    group.alpha = 0;
    GameObject& shadow = w.scene->CreateObject("Shadow", &popObject);
    auto& shadowLabel = shadow.AddComponent<UIText>();
    auto& pop = popObject.AddComponent<FloatingText>();
    pop.from = Weak<UIRect>(marker.GetComponent<UIRect>());
    pop.rise = {0, 100};
    w.Frames(1);

    pop.ShowNumber(12);
    EXPECT_EQ(label.text, "+12");
    EXPECT_EQ(shadowLabel.text, "+12") << "a child's label shows the same";
    EXPECT_EQ(group.alpha, 1.0f);
    auto* rect = popObject.GetComponent<UIRect>();
    EXPECT_EQ(rect->anchoredPosition, (Vec2{-300, 400}));
    // The count is cut to a whole number and one frame is taken off, so the last frame run still
    // lies inside the hold. With a duration of 0.9 and a hold of 0.5, for example, 0.45 s is 13.5
    // frames, cut to 13, and 12 are run.
    w.Frames(int(pop.duration * pop.hold / kStep) - 1);
    EXPECT_EQ(group.alpha, 1.0f) << "fully shown while it holds";
    EXPECT_GT(rect->anchoredPosition.y, 400.0f);

    // No spare frames are allowed here, unlike in the other tests, because the holding frames have
    // already used up part of the duration.
    EXPECT_LT(w.RunToRest(2), pop.duration);
    EXPECT_EQ(group.alpha, 0.0f);
    // The rise is added to the start point: 400 + 100 = 500. The text stays there after fading and
    // does not return to {5, 5}.
    EXPECT_EQ(rect->anchoredPosition, (Vec2{-300, 500}));
}

TEST(FloatingText, FliesToItsTargetAndAShowWithoutPlaceholderKeepsItsText) {
    EffectWorld w;
    GameObject& bar = w.Element("Bar", {0, -800});
    GameObject& popObject = w.Element("Pop", {200, 300});
    auto& label = popObject.AddComponent<UIText>();
    popObject.AddComponent<UIGroup>().alpha = 0;
    auto& pop = popObject.AddComponent<FloatingText>();
    // There is no placeholder in this text, so Show has to pass it on unchanged.
    pop.text = "+10 s";
    pop.to = Weak<UIRect>(bar.GetComponent<UIRect>());
    w.Frames(1);

    pop.Show();
    EXPECT_EQ(label.text, "+10 s");
    EXPECT_EQ(popObject.GetComponent<UIRect>()->anchoredPosition, (Vec2{200, 300}))
        << "without a start element it starts where it rests";
    w.RunToRest(2);
    // With `to` set, the flight ends on the position of that element, here {0, -800}.
    EXPECT_EQ(popObject.GetComponent<UIRect>()->anchoredPosition, (Vec2{0, -800}));
    EXPECT_EQ(popObject.localScale, (Vec3{1, 1, 1}));
}

TEST(Burst, PiecesFlyOutFromThePointInItsColourAndAreAllPutAwayAfterwards) {
    EffectWorld w;
    auto& burst = w.Element("Burst").AddComponent<Burst>();
    // Each PlayAt asks for 6 pieces out of a stock of 15, so two bursts fit at once and the third
    // runs into the limit.
    burst.count = 6;
    burst.pieces = 15;
    burst.distance = 100;
    w.Frames(1);
    // The count is taken after the first frame, so pieces made while the component starts are
    // included; a later PlayAt that created objects would change it.
    const std::size_t objects = w.scene->ObjectCount();

    Color orange{1, 0.5f, 0, 1};
    burst.PlayAt({50, 60, 0}, orange);
    burst.PlayAt({-50, 60, 0}, orange); // a second tile of the same group, at once
    EXPECT_EQ(burst.Flying(), 12);
    burst.PlayAt({0, 0, 0}, orange);
    // Three bursts ask for 18 pieces and 12 are already flying, so the total stops at 15.
    EXPECT_EQ(burst.Flying(), 15) << "no more than its pieces";
    w.Frames(3);
    float farthest = 0;
    // The loop takes each child of the burst for a piece and dereferences its rect and image
    // unchecked, so a child without both would crash the test.
    for (auto& piece : burst.Owner().Children()) {
        Vec2 p = piece->GetComponent<UIRect>()->anchoredPosition;
        farthest = std::max(farthest, std::hypot(p.x - 50, p.y - 60));
        EXPECT_EQ(piece->GetComponent<UIImage>()->color.r, 1.0f);
    }
    EXPECT_GT(farthest, 10.0f) << "the pieces have left the point";

    EXPECT_LT(w.RunToRest(2), burst.duration + 2 * kStep);
    EXPECT_EQ(burst.Flying(), 0);
    burst.PlayAt({0, 0, 0}, orange);
    EXPECT_EQ(burst.Flying(), 6) << "pieces are used again";
    EXPECT_EQ(w.scene->ObjectCount(), objects) << "and none is made";
}

TEST(TextMirror, RepeatsTheSourceInItsFormatAndAsksForAFrameOnlyWhenBehind) {
    EffectWorld w;
    auto& source = w.Element("Score").AddComponent<UIText>();
    source.text = "12";
    GameObject& mirrorObject = w.Element("Mirror");
    auto& label = mirrorObject.AddComponent<UIText>();
    auto& mirror = mirrorObject.AddComponent<TextMirror>();
    mirror.source = Weak<UIText>(&source);
    mirror.format = "Score {}";
    w.Frames(1);
    EXPECT_EQ(label.text, "Score 12");
    EXPECT_GT(w.scene->IdleFrames(kStep, 10), 0);
    // The text is a plain field and the mirror gets no notice of the write. It has to compare when
    // the scene asks about idle frames; otherwise a sleeping front end would go on showing "Score
    // 12".
    source.text = "15";
    EXPECT_EQ(w.scene->IdleFrames(kStep, 10), 0);
    w.Frames(1);
    EXPECT_EQ(label.text, "Score 15");
}

TEST(CentredRow, CentresTheTextsOfItsChildrenAsOneUnitAndFollowsThem) {
    EffectWorld w; // fixed metrics: every character 0.6 em wide
    GameObject& rowObject = w.Element("Row");
    rowObject.GetComponent<UIRect>()->size = {700, 100};
    auto& row = rowObject.AddComponent<CentredRow>();
    GameObject& caption = w.scene->CreateObject("Caption", &rowObject);
    caption.AddComponent<UIRect>().size = {200, 100};
    auto& captionText = caption.AddComponent<UIText>();
    captionText.text = "BEST";
    captionText.fontSize = 50;
    captionText.align = TextAlign::Left;
    GameObject& value = w.scene->CreateObject("Value", &rowObject);
    auto& valueRect = value.AddComponent<UIRect>();
    valueRect.anchoredPosition = {200, 0};
    valueRect.size = {400, 100};
    auto& valueText = value.AddComponent<UIText>();
    valueText.text = "0";
    valueText.fontSize = 50;
    valueText.align = TextAlign::Left;
    w.Frames(1);
    // Extent gives the left and right ends of the texts as x and y, measured from the row's
    // middle, so a sum of zero means centred. At 50 units a character is 30 wide: "BEST" from -100
    // and "0" ending at 30 span 130, and a shift of 35 puts them at -65 to 65.
    Vec2 extent = row.Extent();
    EXPECT_NEAR(extent.x + extent.y, 0, 0.02f) << "centred on the row's middle";

    valueText.text = "208";
    EXPECT_EQ(w.scene->IdleFrames(kStep, 10), 0) << "a change asks for the frame that centres";
    w.Frames(1);
    extent = row.Extent();
    EXPECT_NEAR(extent.x + extent.y, 0, 0.02f);
    // "BEST" starts at the caption's left edge (-100), "208" (90 wide) at the value's (0).
    EXPECT_NEAR(extent.y - extent.x, 100 + 90, 0.02f) << "their places relative to each other kept";
    // Once centred, the row must stop asking for frames, or the scene would never rest.
    EXPECT_GT(w.scene->IdleFrames(kStep, 10), 0);
}

TEST(FirstTimeHint, ShowsUntilThePlayerHasDoneItOnceAndThenNeverAgain) {
    EffectWorld w;
    GameObject& hintObject = w.Element("Hint");
    auto& group = hintObject.AddComponent<UIGroup>();
    auto& hint = hintObject.AddComponent<FirstTimeHint>();
    w.Frames(1);
    EXPECT_EQ(group.alpha, 0.0f) << "rests hidden";

    hint.Show();
    // Showing and hiding may take several frames, so the alpha is read only once the scene is at
    // rest.
    w.RunToRest(1);
    EXPECT_EQ(group.alpha, 1.0f);
    hint.Done();
    w.RunToRest(1);
    EXPECT_EQ(group.alpha, 0.0f);
    // Done records the fact in the preferences under the component's default key, and the Show
    // below has to respect it and leave the group hidden.
    EXPECT_EQ(w.prefs.GetInt("HasCollected"), 1);

    hint.Show(); // the next round
    w.RunToRest(1);
    EXPECT_EQ(group.alpha, 0.0f);
}

TEST(Vibrate, PulsesWhereTheDeviceVibratesAndDoesNothingElsewhere) {
    EffectWorld w;
    auto& vibrate = w.Element("Effects").AddComponent<Vibrate>();
    w.Frames(1);
    vibrate.Pulse(); // no haptics: nothing happens
    RecordingHaptics haptics;
    // The haptics are installed after the component has started, so Pulse has to look them up on
    // each call; a pointer kept from the start would still be null.
    w.services.haptics = &haptics;
    vibrate.Pulse();
    // Only the second pulse is recorded, with the component's default length of 40 milliseconds.
    EXPECT_EQ(haptics.pulses, std::vector<int>{40});
}

} // namespace
} // namespace td::test
