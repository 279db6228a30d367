// The rest policy both hosts' loops follow: which frames are slept through, and how the
// frames a rest passed are counted.

#include "app/common/HostLoop.h"

#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

constexpr float kStep = 1.0f / 30;

struct Idle : ComponentOf<Idle> {
    static constexpr const char* kTypeName = "Idle";
};

struct Resting {
    TestWorld w;
    HostLoop loop{*w.scene};
    int fired = 0;
    /// A scene at rest with a delayed call `frames` frames from now.
    explicit Resting(int frames) {
        w.scene->CreateObject("o").AddComponent<Idle>();
        w.Frames(2);
        w.scene->GetTweens().DelayedCall(float(frames) * kStep, [this] { ++fired; });
        w.Frames(1); // it begins
    }
};

TEST(HostLoop, ARestLastsUntilTheFirstFrameWithWorkAndNeverWhileTheFrontEndIsBusy) {
    Resting far(1000), near(10);
    EXPECT_EQ(far.loop.RestFrames(kStep), HostLoop::kMostRestFrames);
    EXPECT_GT(near.loop.RestFrames(kStep), 0);
    EXPECT_LT(near.loop.RestFrames(kStep), 10);
    bool busy = true;
    near.loop.busy = [&] { return busy; };
    EXPECT_EQ(near.loop.RestFrames(kStep), 0);
    busy = false;
    EXPECT_GT(near.loop.RestFrames(kStep), 0);

    // A press during the rest gives the next frame work: the rest ends.
    std::int64_t left = far.loop.RestFrames(kStep);
    EXPECT_TRUE(far.loop.StillRests(left, kStep));
    far.w.scene->PressPointer({540, 960});
    EXPECT_FALSE(far.loop.StillRests(left, kStep));
}

TEST(HostLoop, FramesSleptThroughAreCountedUpToTheFirstWithWork) {
    Resting r(10);
    std::int64_t frame = r.w.scene->Time().frameCount;
    std::int64_t rest = r.loop.RestFrames(kStep);
    // Asked for more than the rest allows, it counts the rest and no more.
    EXPECT_EQ(r.loop.SleptThrough(rest + 5, kStep), rest);
    EXPECT_EQ(r.w.scene->Time().frameCount, frame + rest);
    EXPECT_EQ(r.loop.SleptThrough(3, kStep), 0);
    EXPECT_EQ(r.loop.SleptThrough(0, kStep), 0);
    EXPECT_EQ(r.fired, 0);
    r.w.Frames(2);
    EXPECT_EQ(r.fired, 1);

    // A page that finds frames due counts all but the one it is about to run.
    Resting page(1000);
    EXPECT_EQ(page.loop.CatchUp(1, kStep), 0);
    EXPECT_EQ(page.loop.CatchUp(4, kStep), 3);
}

} // namespace
} // namespace td::test
