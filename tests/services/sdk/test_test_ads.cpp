/*
 * Steps TestAdsSdk through the life of a rewarded video: load, show, play and close, with time
 * moving only as the tests call Advance. Watcher notes what each video reports and on which
 * thread. The notes are read right after Advance without a lock, so the tests rely on the handlers
 * having finished by the time it returns.
 */
#include "services/sdk/Ads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace td {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the notifications of one video with the thread each came on.
struct Watcher {
    // The watcher's address is the key of its subscriptions and is captured by the handlers, so a
    // Watcher must not be copied or moved while subscribed. It does not unsubscribe by itself.
    explicit Watcher(IRewardedVideo& video) {
        video.SubscribeOpening(this, [this] { Note("opening"); });
        video.SubscribeRewarded(this, [this](const AdReward&) { Note("rewarded"); });
        video.SubscribeClosed(this, [this] { Note("closed"); });
    }
    // Runs on whichever thread delivers the notification, which is why the id is taken here and
    // not in the test.
    void Note(const char* what) {
        seen.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
};

// With 2 seconds of play, 0.5 elapsed gives a progress of 0.5 / 2 = 0.25 and 1.5 left. The steps
// 0.5 + 1.0 + 0.5 reach the end exactly, as binary floats hold these values without rounding.
// Reward and close then come from the same Advance, in that order.
TEST(TestAdsSdk, AShownVideoPlaysForItsTimeThenRewardsAndCloses) {
    TestAdsSdk sdk({.playSeconds = 2.0f});
    EXPECT_TRUE(sdk.ServesEveryPlatform());
    auto video = sdk.NewRewardedVideo("unit");
    Watcher watcher(*video);
    video->Load({});
    ASSERT_TRUE(video->IsLoaded());
    video->Show();
    EXPECT_FALSE(video->IsLoaded());
    EXPECT_TRUE(sdk.IsShowing());

    sdk.Advance(0.5f);
    EXPECT_THAT(watcher.seen, ElementsAre("opening"));
    EXPECT_FLOAT_EQ(sdk.Progress(), 0.25f);
    EXPECT_FLOAT_EQ(sdk.RemainingSeconds(), 1.5f);
    sdk.Advance(1.0f);
    EXPECT_THAT(watcher.seen, ElementsAre("opening"));
    sdk.Advance(0.5f);
    EXPECT_THAT(watcher.seen, ElementsAre("opening", "rewarded", "closed"));
    EXPECT_FALSE(sdk.IsShowing());
    EXPECT_FLOAT_EQ(sdk.Progress(), 0);
    for (auto id : watcher.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    video->Show(); // a video plays once
    EXPECT_FALSE(sdk.IsShowing());
}

TEST(TestAdsSdk, ClosingEarlyGivesNoReward) {
    TestAdsSdk sdk;
    auto video = sdk.NewRewardedVideo("unit");
    Watcher watcher(*video);
    video->Load({});
    video->Show();
    sdk.Advance(0.1f);
    sdk.CloseEarly();
    // Runs on well after the close, so a reward that was merely delayed would show up.
    sdk.Advance(5.0f);
    EXPECT_THAT(watcher.seen, ElementsAre("opening", "closed"));
    EXPECT_FALSE(sdk.IsShowing());
}

// Two steps of 0.25 make up the loading time of 0.5. A Show before that is ignored and not
// remembered: nothing plays until it is called again.
TEST(TestAdsSdk, LoadingTakesItsTimeAndOneVideoShowsAtATime) {
    TestAdsSdk sdk({.playSeconds = 1.0f, .loadSeconds = 0.5f});
    auto first = sdk.NewRewardedVideo("unit");
    auto second = sdk.NewRewardedVideo("unit");
    first->Load({});
    second->Load({});
    first->Show();
    EXPECT_FALSE(sdk.IsShowing());
    sdk.Advance(0.25f);
    EXPECT_FALSE(first->IsLoaded());
    sdk.Advance(0.25f);
    EXPECT_TRUE(first->IsLoaded());
    first->Show();
    second->Show();
    EXPECT_TRUE(second->IsLoaded()); // not shown while the first plays
}

TEST(TestAdsSdk, UnsubscribedHandlersHearNothing) {
    TestAdsSdk sdk;
    auto video = sdk.NewRewardedVideo("unit");
    Watcher watcher(*video);
    video->UnsubscribeOpening(&watcher);
    video->UnsubscribeRewarded(&watcher);
    video->UnsubscribeClosed(&watcher);
    video->Load({});
    video->Show();
    sdk.Advance(5.0f);
    EXPECT_THAT(watcher.seen, IsEmpty());
}

// The caller shares ownership of the video, so it can be left holding one after the SDK is
// destroyed. Load and Show must then do nothing, and the video never counts as loaded.
TEST(TestAdsSdk, AVideoOutlivingItsSdkStaysHarmless) {
    std::shared_ptr<IRewardedVideo> video;
    {
        TestAdsSdk sdk;
        video = sdk.NewRewardedVideo("unit");
    }
    video->Load({});
    video->Show();
    EXPECT_FALSE(video->IsLoaded());
}

} // namespace
} // namespace td
