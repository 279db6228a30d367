// Frames a front end may sleep through: the scene says how many of the next frames have no
// work, and counting them without running them must come out exactly as running them.

#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace td::test {
namespace {

// The same step is given to IdleFrames, SkipIdleFrames and Advance; counting with one length and
// running with another would make the comparisons meaningless.
constexpr float kStep = 1.0f / 30;

/// A component whose Update works while `busy`, and answers so.
struct Clock : ComponentOf<Clock> {
    static constexpr const char* kTypeName = "Clock";
    bool busy = false;
    int updates = 0;
    // An idle Update changes nothing, which is the promise behind UpdateNeedsFrames answering
    // false: frames skipped on that answer must leave no trace.
    void Update() override { updates += busy; }
    bool UpdateNeedsFrames() const override { return busy; }
};

/// A component with no Update of its own.
struct Still : ComponentOf<Still> {
    static constexpr const char* kTypeName = "Still";
};

struct Fired {
    // A frame of -1 means the call has not fired; RunDelayedCall loops on it, and the test reads
    // it to tell firing from waiting.
    std::int64_t frame = -1;
    double time = 0, realTime = 0;
};

/// Runs a delayed call to its end, either frame by frame or sleeping through the idle frames.
Fired RunDelayedCall(float delay, bool realTime, bool background, bool sleep) {
    TestWorld w;
    w.scene->CreateObject("o").AddComponent<Still>();
    // A component that has yet to start keeps the next frame busy, so these frames let it start
    // before anything is measured.
    w.Frames(2);
    Fired fired;
    Scene& scene = *w.scene;
    scene.GetTweens().DelayedCall(
        delay,
        [&] {
            fired = {scene.Time().frameCount, scene.Time().time, scene.Time().realTime};
        },
        realTime);
    // A call that has not begun also counts as work. Letting it begin in the foreground gives the
    // sleeping and the running variant the same starting point.
    w.Frames(1); // it begins
    scene.SetInBackground(background);
    for (int i = 0; i < 400 && fired.frame < 0; ++i) {
        // Up to 50 idle frames are counted without being run, and the frame after them is run
        // normally. When the next frame has work, IdleFrames gives 0 and nothing is skipped.
        if (sleep) scene.SkipIdleFrames(scene.IdleFrames(kStep, 50), kStep);
        scene.Advance(kStep);
    }
    return fired;
}

TEST(IdleFrames, ADelayedCallFiresInTheSameFrameWhetherIdleFramesRunOrAreSleptThrough) {
    // The delays include exact multiples of the step, where a rounding difference could move the
    // call by a frame, and 0.05 s, which falls between the first step at 0.033 and the second at
    // 0.067.
    struct Case {
        float delay;
        bool realTime, background;
        bool fires;
    } cases[] = {
        {0.0f, false, false, true},  {0.05f, false, false, true},
        {kStep, false, false, true}, {2 * kStep, true, false, true},
        {0.5f, true, false, true},   {1.0f, false, false, true},
        {3.7f, false, false, true},  {0.5f, true, true, true},
        {0.5f, false, true, false}, // game time stands still in the background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << (c.realTime ? " real" : " game")
                                        << (c.background ? ", in the background" : ""));
        Fired ran = RunDelayedCall(c.delay, c.realTime, c.background, false);
        Fired slept = RunDelayedCall(c.delay, c.realTime, c.background, true);
        EXPECT_EQ(ran.frame >= 0, c.fires);
        EXPECT_EQ(slept.frame, ran.frame);
        // The times are compared exactly, so skipping has to add up the steps as running does;
        // multiplying the step by the count could differ in the last bits.
        EXPECT_EQ(slept.time, ran.time);
        EXPECT_EQ(slept.realTime, ran.realTime);
    }
}

TEST(IdleFrames, AnythingThatMovesOrWaitsForInputKeepsTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void(TestWorld&, Clock&)> make;
    } cases[] = {
        {"a press",
         [](TestWorld& w, Clock&) {
             w.scene->PressPointer({1, 1});
         }},
        {"a tween",
         [](TestWorld& w, Clock& c) {
             w.scene->GetTweens().To(c.Owner(), &GameObject::localScale, Vec3{2, 2, 2}, 1.0f);
         }},
        {"a delayed call not begun yet",
         [](TestWorld& w, Clock&) { w.scene->GetTweens().DelayedCall(5, [] {}); }},
        {"an Update with work", [](TestWorld&, Clock& c) { c.busy = true; }},
        {"a component still to start",
         [](TestWorld& w, Clock&) { w.scene->CreateObject("new").AddComponent<Still>(); }},
        {"work from another thread", [](TestWorld& w, Clock&) { w.mainThread.Post([] {}); }},
        {"a routine",
         [](TestWorld&, Clock& c) {
             // The routine never ends and waits for the next frame each time, so it always has
             // work. Its lambda captures nothing, so the coroutine does not depend on the
             // temporary closure, which is gone after this statement.
             c.StartRoutine([]() -> Routine {
                 for (;;)
                     co_await NextFrame();
             }());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        auto& clock = w.scene->CreateObject("clock").AddComponent<Clock>();
        w.scene->CreateObject("still").AddComponent<Still>();
        w.Frames(2);
        // Without this check, a scene that was busy anyway would let each case pass for the wrong
        // reason.
        ASSERT_EQ(w.scene->IdleFrames(kStep, 100), 100) << "at rest to begin with";
        c.make(w, clock);
        // No frame runs after the change, so the answer has to come from the present state and not
        // from something the last frame stored.
        EXPECT_EQ(w.scene->IdleFrames(kStep, 100), 0);
    }
}

TEST(IdleFrames, SleptFramesCountAsRunFrames) {
    TestWorld w;
    w.scene->CreateObject("o").AddComponent<Clock>();
    w.Frames(3);
    FrameTime before = w.scene->Time();
    w.scene->SkipIdleFrames(45, kStep);
    EXPECT_EQ(w.scene->Time().frameCount, before.frameCount + 45);
    TestWorld ran;
    ran.scene->CreateObject("o").AddComponent<Clock>();
    // Three frames run and 45 skipped in the other world make 48 here, and both clocks have to
    // agree exactly.
    ran.Frames(48);
    EXPECT_EQ(w.scene->Time().time, ran.scene->Time().time);
    EXPECT_EQ(w.scene->Time().realTime, ran.scene->Time().realTime);
}

} // namespace
} // namespace td::test
