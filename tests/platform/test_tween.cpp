/*
 * Checks how tweens, sequences and delayed calls turn frame lengths into values. TweenOf ties a
 * tween to a Box through a getter, a setter and the box's lifetime, and the scene's Tweens plays
 * it as the test runs frames. A tween built between frames plays its time 0 in the next frame, so
 * several tests run one frame more than the duration holds.
 */
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// A property with a lifetime, so tweens can target it.
struct Box {
    float value = 0;
    Lifetime lifetime;
    Lifetime& GetLifetime() { return lifetime; }
};

// The lambdas hold the box by reference, so it has to exist for as long as the tween plays.
// SetTarget is what lets Kill(&box) find the tween and lets the end of the box's lifetime stop it.
std::shared_ptr<Tween<float>> TweenOf(Tweens& tweens, Box& box, float end, float duration) {
    auto t = tweens.To<float>([&box] { return box.value; }, [&box](float v) { box.value = v; }, end,
                              duration);
    t->SetTarget(box);
    return t;
}

TEST(Easing, EndsAndKnownPoints) {
    struct Case {
        Ease ease;
        float at, expected;
    } cases[] = {
        {Ease::Linear, 0.25f, 0.25f},      {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},      {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
    };
    // Every ease has to start at 0 and end at 1, though the back eases leave that range in
    // between. Those two mirror each other: 1 - (-0.0876975) = 1.0876975.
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
    auto t = TweenOf(w.scene->GetTweens(), box, 10, 0.25f);
    t->SetEase(Ease::Linear).OnComplete([&] { done = true; });
    box.value = 2; // the tween starts from the value at its beginning, not at building
    // 0.0625 is a sixteenth and exact in binary, so four of them make exactly 0.25. Five frames
    // play the times 0 to 0.25 and take the box through 2, 4, 6, 8 and 10; done turns true only in
    // the fifth.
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
    // OnComplete hands back the tween by reference, and shared_from_this makes it a shared pointer
    // again for the handle.
    TweenHandle h(TweenOf(w.scene->GetTweens(), box, 10, 1)
                      ->OnComplete([&] { done = true; })
                      .shared_from_this());
    w.Frames(3, 0.1f);
    float where = box.value;
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(w.scene->GetTweens().Kill(&box), 1);
    // Two seconds are twice the tween's length, so one still alive would have moved the box and
    // completed.
    w.Frames(20, 0.1f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_FALSE(done);
    EXPECT_FLOAT_EQ(box.value, where);
}

TEST(Tween, StopsWhenItsTargetsLifetimeEnds) {
    TestWorld w;
    Box box;
    auto t = TweenOf(w.scene->GetTweens(), box, 10, 1);
    TweenHandle h(t);
    w.Frames(2, 0.1f);
    // Only the lifetime ends; the box is still there and no Kill is called, so the stop has to
    // come from the lifetime.
    box.lifetime.End();
    w.Frames(1, 0.1f);
    EXPECT_FALSE(h.IsActive());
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
    w.Frames(1);
    // A tween without length writes its end value once, in its first frame, and does not write the
    // start value 0 before it.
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
        ->SetEase(Ease::Linear);
    // The frames play 0, 0.1, 0.2 and 0.3 s. Rounding matters here: a computed 0.9999 cut down to
    // an int would show 0 instead of 1.
    w.Frames(4, 0.1f);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Sequence, AppendJoinCallbacksAndStartSounds) {
    TestWorld w;
    Box a, b;
    std::vector<std::string> log;
    auto& tweens = w.scene->GetTweens();
    auto seq = tweens.NewSequence();
    seq->Append(TweenOf(tweens, a, 1, 0.5f)
                    ->OnStart([&] { log.push_back("a starts"); })
                    .shared_from_this());
    // Starts together with the tween of a and, being shorter, adds nothing to the length: 0.5 +
    // 0.4 = 0.9.
    seq->Join(TweenOf(tweens, b, 1, 0.25f)->shared_from_this());
    seq->Append(TweenOf(tweens, b, 5, 0.4f)
                    ->OnStart([&] { log.push_back("b2 starts at " + std::to_string(b.value)); })
                    .shared_from_this());
    seq->AppendCallback([&] { log.push_back("callback"); });
    seq->OnComplete([&] { log.push_back("done"); });
    EXPECT_NEAR(seq->Duration(), 0.9, 1e-6);
    w.Frames(1, 0.05f); // begins at 0
    EXPECT_EQ(log, (std::vector<std::string>{"a starts"}));
    w.Frames(10, 0.05f); // 0.5: the second tween of b begins from where the first left it
    EXPECT_FLOAT_EQ(a.value, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "b2 starts at 1.000000");
    w.Frames(8, 0.05f); // 0.9
    EXPECT_FLOAT_EQ(b.value, 5);
    // The callback and the completion fall in the same frame, the callback first.
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(log[2], "callback");
    EXPECT_EQ(tweens.PlayingCount(), 0);
}

TEST(Sequence, NestedSequencePlaysAsOneItem) {
    TestWorld w;
    Box a;
    auto& tweens = w.scene->GetTweens();
    auto inner = tweens.NewSequence();
    inner->Append(TweenOf(tweens, a, 1, 0.5f)->shared_from_this());
    auto outer = tweens.NewSequence();
    outer->Append(inner);
    double calledAt = -1;
    outer->AppendCallback([&] { calledAt = w.scene->Time().time; });
    EXPECT_EQ(tweens.PlayingCount(), 1); // the inner one no longer plays by itself
    w.Frames(1, 0.125f);
    w.Frames(4, 0.125f);
    // The callback is due 0.5 s into the outer sequence, whose time 0 is the first frame, at 0.125
    // on the scene's clock.
    EXPECT_NEAR(calledAt, 0.625, 1e-6);
}

TEST(DelayedCall, GameTimeWaitsInBackgroundRealTimeDoesNot) {
    TestWorld w;
    bool game = false, real = false;
    w.scene->GetTweens().DelayedCall(0.5f, [&] { game = true; });
    w.scene->GetTweens().DelayedCall(
        0.5f, [&] { real = true; }, true);
    // Ten frames bring 1 s of real time and no game time, so only the call made with true fires.
    // The other still has its full 0.5 s ahead, which the five foreground frames supply.
    w.scene->SetInBackground(true);
    w.Frames(10, 0.1f);
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
    w.scene->SetInBackground(false);
    w.Frames(5, 0.1f);
    EXPECT_TRUE(game);
}

} // namespace
} // namespace td::test
