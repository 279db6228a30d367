/*
 * Steps a TestWorld by fixed frame lengths and checks what the scene's Tweens do to the values
 * they drive: easing, completion, killing, sequences and delayed calls. A tween reads its start
 * value in the frame in which it begins and moves from the next frame on, so a tween lasting n
 * steps needs n + 1 frames; the frame counts below rely on this. Tweens are bound to a target,
 * either a Box with its own Lifetime or a scene object, and stop when that target ends. A
 * TweenHandle lets a test ask about a tween after it has finished or been killed.
 */
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// A property with a lifetime, so tweens can target it.
struct Box {
    float value = 0;
    Lifetime lifetime;
    // Tweens::To takes the box as target, and this lifetime is what ends the tween when the box
    // goes away.
    Lifetime& GetLifetime() { return lifetime; }
};

// Returning the reference lets callers chain SetEase, OnStart and OnComplete, or pass the tween on
// to a sequence or a handle.
Tween<float>& TweenOf(Tweens& tweens, Box& box, float end, float duration) {
    return tweens.To(box, &Box::value, end, duration);
}

TEST(Easing, EndsAndKnownPoints) {
    // The two Back curves leave the range 0 to 1 on purpose. Halfway, InBack gives 2.70158 * 0.125
    // - 1.70158 * 0.25 = -0.0876975, and OutBack mirrors it as 1 + 0.0876975.
    struct Case {
        Ease ease;
        float at, expected;
    } cases[] = {
        {Ease::Linear, 0.25f, 0.25f},      {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},      {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
    };
    for (auto& c : cases) {
        EXPECT_NEAR(Evaluate(c.ease, 0), 0, 1e-6);
        EXPECT_NEAR(Evaluate(c.ease, 1), 1, 1e-6);
        EXPECT_NEAR(Evaluate(c.ease, c.at), c.expected, 1e-5) << int(c.ease);
    }
}

TEST(Tween, BeginsInItsFrameFromTheValueThenAndEndsExactly) {
    TestWorld w;
    Box box;
    bool done = false;
    TweenOf(w.scene->GetTweens(), box, 10, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
        done = true;
    });
    box.value = 2; // the tween starts from the value at its beginning, not at building
    // A step of 0.0625 is a quarter of the duration and exact in binary. The five frames give 2,
    // 4, 6, 8 and 10, so completion belongs to the fifth, not the fourth.
    w.Frames(1, 0.0625f);
    EXPECT_FLOAT_EQ(box.value, 2);
    w.Frames(1, 0.0625f);
    EXPECT_FLOAT_EQ(box.value, 4);
    w.Frames(2, 0.0625f);
    EXPECT_FALSE(done);
    w.Frames(1, 0.0625f);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(box.value, 10);
}

TEST(Tween, KillByTargetStopsWhereItIsWithoutCompleting) {
    TestWorld w;
    Box box;
    bool done = false;
    TweenHandle h(TweenOf(w.scene->GetTweens(), box, 10, 1).OnComplete([&] { done = true; }));
    w.Frames(3, 0.1f);
    float where = box.value;
    EXPECT_TRUE(h.IsActive());
    // Kill answers how many tweens it stopped.
    EXPECT_EQ(w.scene->GetTweens().Kill(box), 1);
    // Two more seconds go well past the one-second duration, so a tween that survived the kill
    // would have moved the box and completed.
    w.Frames(20, 0.1f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_FALSE(done);
    EXPECT_FLOAT_EQ(box.value, where);
}

TEST(Tween, StopsWhenItsTargetsLifetimeEnds) {
    TestWorld w;
    Box box;
    TweenHandle h(TweenOf(w.scene->GetTweens(), box, 10, 1));
    w.Frames(2, 0.1f);
    // Only the lifetime ends here while the box itself still exists, so the check is about the
    // lifetime and not about destroyed memory.
    box.lifetime.End();
    w.Frames(1, 0.1f);
    EXPECT_FALSE(h.IsActive());
}

TEST(BoundTween, EachHelperDrivesItsFieldToTheEnd) {
    TestWorld w;
    auto& tweens = w.scene->GetTweens();
    GameObject& object = w.scene->CreateObject("object");
    auto& rect = object.AddComponent<UIRect>();
    auto& group = object.AddComponent<UIGroup>();
    auto& camera = object.AddComponent<Camera>();
    // Move is overloaded: given an object it drives localPosition, given a UIRect it drives
    // anchoredPosition. Both run at once here without disturbing each other.
    tweens.Move(object, Vec3{1, 2, 3}, 0.2f);
    tweens.Rotate(object, Quat::Euler(0, 0, 90), 0.2f);
    tweens.Scale(object, Vec3{2, 2, 2}, 0.2f);
    tweens.Move(rect, Vec2{40, -40}, 0.2f);
    tweens.Fade(group, 0.25f, 0.2f);
    tweens.Zoom(camera, 9.6f, 0.2f);
    w.Frames(2, 0.1f); // begins, then halfway
    EXPECT_GT(object.localPosition.x, 0);
    EXPECT_LT(object.localPosition.x, 1);
    // The third frame reaches 0.2 s, the full duration, and the end values have to be met exactly;
    // only the rotation is compared as an angle with a tolerance.
    w.Frames(1, 0.1f);
    EXPECT_EQ(object.localPosition, (Vec3{1, 2, 3}));
    EXPECT_NEAR(Angle(object.localRotation, Quat::Euler(0, 0, 90)), 0, 0.1); // degrees
    EXPECT_EQ(object.localScale, (Vec3{2, 2, 2}));
    EXPECT_EQ(rect.anchoredPosition, (Vec2{40, -40}));
    EXPECT_FLOAT_EQ(group.alpha, 0.25f);
    EXPECT_FLOAT_EQ(camera.orthographicSize, 9.6f);
    EXPECT_EQ(tweens.PlayingCount(), 0);
}

TEST(BoundTween, DiesWithItsTargetAndLeavesOthers) {
    TestWorld w;
    auto& tweens = w.scene->GetTweens();
    GameObject& doomed = w.scene->CreateObject("doomed");
    GameObject& kept = w.scene->CreateObject("kept");
    bool doomedDone = false;
    TweenHandle onDoomed(
        tweens.Move(doomed, Vec3{10, 0, 0}, 1).OnComplete([&] { doomedDone = true; }));
    TweenHandle onKept(tweens.Move(kept, Vec3{10, 0, 0}, 1));
    w.Frames(3, 0.1f);
    // The tween is not killed by hand; destroying its target has to be enough, and without calling
    // OnComplete.
    w.scene->Destroy(doomed);
    w.Frames(1, 0.1f);
    EXPECT_EQ(tweens.PlayingCount(), 1); // its target gone, the doomed one plays no more
    w.Frames(19, 0.1f); // the doomed object's memory is gone: its tween must not touch it
    EXPECT_FALSE(onDoomed.IsActive());
    EXPECT_FALSE(doomedDone);
    EXPECT_FALSE(onKept.IsActive());
    EXPECT_EQ(kept.localPosition, (Vec3{10, 0, 0}));
}

TEST(BoundTween, KillByTargetStopsOnlyThatTargetsTweens) {
    TestWorld w;
    auto& tweens = w.scene->GetTweens();
    GameObject& object = w.scene->CreateObject("object");
    auto& rect = object.AddComponent<UIRect>();
    TweenHandle turn(tweens.Rotate(object, Quat::Euler(0, 180, 0), 1));
    // The rect is a component of the object but a target of its own, so killing by the object
    // leaves this tween playing.
    TweenHandle slide(tweens.Move(rect, Vec2{5, 5}, 1));
    auto& sequence = tweens.NewSequence().SetTarget(object);
    sequence.Append(tweens.Idle(1)); // nested in the sequence, killed only through it
    TweenHandle whole(sequence);
    w.Frames(2, 0.1f);
    // The two are the rotation and the sequence. The idle tween inside the sequence is not counted
    // separately, and a second Kill finds nothing left.
    EXPECT_EQ(tweens.Kill(object), 2);
    EXPECT_EQ(tweens.Kill(object), 0);
    EXPECT_FALSE(turn.IsActive());
    EXPECT_FALSE(whole.IsActive());
    EXPECT_TRUE(slide.IsActive());
}

TEST(Tween, ZeroDurationAndIntegerRounding) {
    TestWorld w;
    int shown = 0;
    std::vector<int> seen;
    w.scene->GetTweens().To<int>([&] { return shown; },
                                 [&](int v) {
                                     shown = v;
                                     seen.push_back(v);
                                 },
                                 5, 0.0f);
    // A duration of zero ends in the frame in which it begins, and the setter is called once, with
    // the end value and no start value before it.
    w.Frames(1);
    EXPECT_EQ(seen, (std::vector<int>{5}));
    seen.clear();
    shown = 0;
    w.scene->GetTweens()
        .To<int>([&] { return shown; },
                 [&](int v) {
                     shown = v;
                     seen.push_back(v);
                 },
                 3, 0.3f)
        .SetEase(Ease::Linear);
    // The four frames stand at 0, 0.1, 0.2 and 0.3 s, giving 0, 1, 2 and 3. The value has to be
    // rounded, because a float just under 1 would be cut to 0.
    w.Frames(4, 0.1f);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Sequence, AppendJoinCallbacksAndStartSounds) {
    TestWorld w;
    Box a, b;
    std::vector<std::string> log;
    auto& tweens = w.scene->GetTweens();
    auto& seq = tweens.NewSequence();
    seq.Append(TweenOf(tweens, a, 1, 0.5f).OnStart([&] { log.push_back("a starts"); }))
        .Join(TweenOf(tweens, b, 1, 0.25f))
        .Append(TweenOf(tweens, b, 5, 0.4f).OnStart([&] {
            log.push_back("b2 starts at " + std::to_string(b.value));
        }))
        .AppendCallback([&] { log.push_back("callback"); })
        .OnComplete([&] { log.push_back("done"); });
    // Join starts b beside a, so the pair lasts as long as the longer one, 0.5. The appended 0.4
    // makes 0.9, and the callback adds nothing.
    EXPECT_NEAR(seq.Duration(), 0.9, 1e-6);
    w.Frames(1, 0.05f); // begins at 0
    EXPECT_EQ(log, (std::vector<std::string>{"a starts"}));
    // One frame to begin and ten of 0.05 reach 0.5. The second tween of b reads its start value
    // only now, so it logs 1 and not the 0 that b held when the sequence was built.
    w.Frames(10, 0.05f); // 0.5: the second tween of b begins from where the first left it
    EXPECT_FLOAT_EQ(a.value, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "b2 starts at 1.000000");
    // Eight more frames reach 0.9, where the callback and the completion fall into the same frame
    // but keep their order.
    w.Frames(8, 0.05f); // 0.9
    EXPECT_FLOAT_EQ(b.value, 5);
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(log[2], "callback");
    EXPECT_EQ(tweens.PlayingCount(), 0);
}

TEST(Sequence, NestedSequencePlaysAsOneItem) {
    TestWorld w;
    Box a;
    auto& tweens = w.scene->GetTweens();
    auto& inner = tweens.NewSequence().Append(TweenOf(tweens, a, 1, 0.5f));
    auto& outer = tweens.NewSequence().Append(inner);
    double calledAt = -1;
    outer.AppendCallback([&] { calledAt = w.scene->Time().time; });
    EXPECT_EQ(tweens.PlayingCount(), 1); // the inner one no longer plays by itself
    w.Frames(1, 0.125f);
    w.Frames(4, 0.125f);
    // The sequence begins in the frame at 0.125, and the inner tween's 0.5 s puts the callback at
    // 0.625: nesting adds no frame of delay.
    EXPECT_NEAR(calledAt, 0.625, 1e-6);
}

TEST(DelayedCall, GameTimeWaitsInBackgroundRealTimeDoesNot) {
    TestWorld w;
    bool game = false, real = false;
    w.scene->GetTweens().DelayedCall(0.5f, [&] { game = true; });
    w.scene->GetTweens().DelayedCall(
        0.5f, [&] { real = true; }, true);
    w.scene->SetInBackground(true);
    // This is one second in the background, twice the delay, so only a call that counts real time
    // can fire.
    w.Frames(10, 0.1f);
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
    w.scene->SetInBackground(false);
    // Five frames of 0.1 s supply the whole delay in game time, now that the scene is back in the
    // foreground.
    w.Frames(5, 0.1f);
    EXPECT_TRUE(game);
}

} // namespace
} // namespace td::test
