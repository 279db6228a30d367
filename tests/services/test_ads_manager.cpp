/*
 * Covers AdsManager, the component that keeps a rewarded video ready, mutes the music around it
 * and tells the game how it ended by raising events. The tests play the SDK's part: a Deliver call
 * on a fake video queues a notification, and the manager handles it in a later frame on the main
 * thread, so deliveries are followed by Frames. Outcomes are read from the SDK's call journal, the
 * story of events and log lines, and the audio calls. Reward and close may arrive in either order,
 * even seconds apart, and much of the file pins down what that may and may not change.
 */
#include "services/AdsManager.h"
#include "services/ServicesWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace td::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Five of these steps make up the half second between a completed video and its VideoSuccess, so
// the frame counts in the tests can be read as tenths of a second.
constexpr float kStep = 0.1f;

// The constructor runs no frame, so the manager has not started yet. A test can still change the
// platform's SDK, the stored preferences or the loading behaviour before it calls Started().
struct AdsWorld : ServicesWorld {
    explicit AdsWorld(RuntimePlatform platform = RuntimePlatform::Android)
        : ServicesWorld(platform) {
        manager = &Add<AdsManager>("Ads");
        manager->VideoSuccess = &videoSuccess;
        manager->VideoFailed = &videoFailed;
        manager->VideoClosedEarly = &videoClosedEarly;
        RecordEvents();
        // The events' raises go into the SDK's journal too, to show their place among calls.
        auto& listener = scene->CreateObject("Journal").AddComponent<GameEventListener>();
        // Only VideoFailed is mirrored, because it is the one event whose place relative to the
        // SDK calls is compared.
        EventAndResponse entry;
        entry.gameEvent = &videoFailed;
        entry.response.AddTarget([this] { ads.calls.push_back("VideoFailed raised"); });
        listener.eventAndResponses.push_back(std::move(entry));
    }
    /// Starts the manager and forgets the start-up calls.
    void Started() {
        // The first frame initialises the SDK and requests video 1. Only the SDK journal is
        // emptied; the story and the audio calls keep what they have.
        Frames(1, kStep);
        ads.calls.clear();
    }
    /// Shows the loaded video and lets it open.
    void Opened() {
        // Needs the latest video to be loaded, otherwise the manager requests another one and
        // Latest() no longer means the video being shown. The frame is what lets the manager
        // handle the opening.
        manager->ShowRewardedVideo();
        ads.Latest().DeliverOpening();
        Frames(1, kStep);
    }
    std::vector<RecordingAudio::Call> MusicCalls() const {
        std::vector<RecordingAudio::Call> out;
        for (auto& c : audio.Calls())
            if (c.name == "Music") out.push_back(c);
        return out;
    }

    // Owned by the scene, so it must not be used once its object has been destroyed.
    AdsManager* manager = nullptr;
};

const RecordingAudio::Call kMute{RecordingAudio::Call::Kind::Mute, "Music", {}, 1.0f, {}};
const RecordingAudio::Call kUnmute{RecordingAudio::Call::Kind::Unmute, "Music", {}, 1.0f, {}};

// There are two ways to have no videos: a platform the SDK does not serve, and no SDK at all. The
// failure is raised inside ShowRewardedVideo, with no frame in between. The SDK journal holds
// nothing but that event, so not even Initialize was called, and the music is never touched.
TEST(AdsManager, WithoutVideosEveryRequestFailsAtOnceAndNothingIsAsked) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool withSdk;
    } cases[] = {
        {"desktop", RuntimePlatform::Other, true},
        {"Android build without an SDK", RuntimePlatform::Android, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w(c.platform);
        // Taken away before the first frame, as the manager looks for its SDK when it starts.
        if (!c.withSdk) w.bridges.ads = nullptr;
        w.Frames(2, kStep);
        EXPECT_FALSE(w.manager->RewardedVideoIsInitialized());
        w.manager->ShowRewardedVideo();
        EXPECT_THAT(w.story, ElementsAre("VideoFailed raised"));
        EXPECT_THAT(w.ads.calls, ElementsAre("VideoFailed raised"));
        EXPECT_THAT(w.audio.Calls(), IsEmpty());
    }
}

// The order is part of the check: all three handlers are in place before Load, so nothing the
// video reports from then on can be missed.
TEST(AdsManager, StartUpInitialisesAndRequestsTheFirstVideoOnPhones) {
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::IPhone}) {
        SCOPED_TRACE(ToString(platform));
        AdsWorld w(platform);
        w.Frames(1, kStep);
        EXPECT_THAT(w.ads.calls,
                    ElementsAre("Initialize test-app", "NewRewardedVideo test-unit -> #1",
                                "#1 SubscribeRewarded", "#1 SubscribeClosed", "#1 SubscribeOpening",
                                "#1 Load"));
    }
}

// The half second starts in the frame that handles the second notification. Four more steps leave
// the story empty, the fifth brings the log line and the success. In the case where the close
// comes first, the empty story also shows that VideoClosedEarly is not raised at once, and that a
// reward arriving in time prevents it.
TEST(AdsManager, RewardAndCloseInEitherOrderGiveOneSuccessHalfASecondAfterTheSecond) {
    struct Case {
        const char* name;
        bool rewardFirst;
        double amount; // the reward record is not read
    } cases[] = {{"reward, then close", true, 1}, {"close, then reward", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        w.Started();
        w.Opened();
        EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute));
        // Kept as a reference because Latest() changes: a close without a reward requests video 2
        // in the very next frame, and the reward must still go to video 1.
        auto& video = w.ads.Latest();
        if (c.rewardFirst)
            video.DeliverRewarded({"coins", c.amount});
        else
            video.DeliverClosed();
        w.Frames(1, kStep);
        if (c.rewardFirst)
            video.DeliverClosed();
        else
            video.DeliverRewarded({"coins", c.amount});
        w.Frames(1, kStep); // the second notification is handled here
        // One new video either way: after the completion, or already at a close that came
        // before the reward (the close cannot tell a late reward from none).
        std::vector<std::string> unsubscribed{"#1 UnsubscribeRewarded", "#1 UnsubscribeClosed",
                                              "#1 UnsubscribeOpening"},
            requested{"NewRewardedVideo test-unit -> #2", "#2 SubscribeRewarded",
                      "#2 SubscribeClosed", "#2 SubscribeOpening", "#2 Load"};
        // Both cases make the same calls in a different order. With the reward first, video 1 is
        // detached and then video 2 requested; with the close first, video 2 is already there and
        // video 1 is detached only when its reward arrives.
        std::vector<std::string> expected{"#1 Show"};
        for (auto* part : c.rewardFirst ? std::array{&unsubscribed, &requested}
                                        : std::array{&requested, &unsubscribed})
            expected.insert(expected.end(), part->begin(), part->end());
        EXPECT_EQ(w.ads.calls, expected);
        EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute, kUnmute));
        EXPECT_EQ(video.Subscriptions(), 0u);

        w.Frames(4, kStep);
        EXPECT_THAT(w.story, IsEmpty());
        w.Frames(1, kStep);
        EXPECT_THAT(w.story, ElementsAre("log Video completed", "VideoSuccess raised"));
        // Two more seconds would reveal a second success or a third video.
        w.Frames(20, kStep);
        EXPECT_EQ(w.Count("VideoSuccess raised"), 1);
        EXPECT_EQ(w.ads.videos.size(), 2u);
    }
}

// A preference that was never stored counts as on, and so does 0; every other value counts as off,
// which the 7 checks beside the usual 1. The mute happens in all cases, only the way back depends
// on the setting.
TEST(AdsManager, MusicComesBackAfterAVideoOnlyWhenThePlayerHasItOn) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> stored;
        bool unmuted;
    } cases[] = {{"never switched", std::nullopt, true},
                 {"switched on", 0, true},
                 {"switched off", 1, false},
                 {"any other value", 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        if (c.stored) w.prefs.SetInt("Music", *c.stored);
        w.Started();
        w.Opened();
        w.ads.Latest().DeliverRewarded();
        w.ads.Latest().DeliverClosed();
        w.Frames(1, kStep);
        if (c.unmuted)
            EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute, kUnmute));
        else
            EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute));
    }
}

// The player's request is answered before the replacement is asked for: the raise stands ahead of
// the new video's calls in the journal. The failed request is not made good when the new video
// loads; the player has to ask again.
TEST(AdsManager, ShowWithoutALoadedVideoFailsFirstThenRequestsANewOne) {
    struct Case {
        const char* name;
        void (*prepare)(AdsWorld&);
    } cases[] = {
        {"still loading", [](AdsWorld& w) { w.ads.Latest().loaded = false; }},
        {"already shown", [](AdsWorld& w) { w.ads.Latest().Show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        w.Started();
        // The second case calls Show on the fake directly, past the manager, to leave it with a
        // used-up video. The journal is cleared next so that this call does not count.
        c.prepare(w);
        w.ads.calls.clear();
        w.manager->ShowRewardedVideo();
        EXPECT_THAT(w.ads.calls,
                    ElementsAre("VideoFailed raised", "NewRewardedVideo test-unit -> #2",
                                "#2 SubscribeRewarded", "#2 SubscribeClosed", "#2 SubscribeOpening",
                                "#2 Load"));
        EXPECT_THAT(w.capture.Texts(), IsEmpty());
    }
}

// RewardedVideoIsInitialized is not a plain query: when it finds nothing loaded it also requests a
// new video. One from the start and one for each of two checks make three, and a check that finds
// a loaded video adds none.
TEST(AdsManager, EachCheckThatFindsNoLoadedVideoStartsAFreshOne) {
    AdsWorld w;
    // Set before the start, so that the first video is left unloaded too.
    w.ads.loadInstantly = false;
    w.Started();
    EXPECT_FALSE(w.manager->RewardedVideoIsInitialized());
    EXPECT_FALSE(w.manager->RewardedVideoIsInitialized());
    EXPECT_EQ(w.ads.videos.size(), 3u); // the one of start-up, then one per check
    w.ads.Latest().loaded = true;
    EXPECT_TRUE(w.manager->RewardedVideoIsInitialized());
    EXPECT_EQ(w.ads.videos.size(), 3u);
    EXPECT_THAT(w.story, IsEmpty());
}

// A close alone gives the music back and requests the next video, but the closed one keeps its
// three handlers in case its reward is late. After a while VideoClosedEarly is raised, and even
// then a reward still leads to VideoSuccess, so a listener can get both for one video. The late
// reward detaches the first video and leaves the second as it is, with no further unmute.
TEST(AdsManager, AnEarlyCloseGivesTheMusicBackAtOnceAndALateRewardStillCompletes) {
    AdsWorld w;
    w.Started();
    w.Opened();
    auto& first = w.ads.Latest();
    first.DeliverClosed();
    w.Frames(1, kStep);
    EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute, kUnmute));
    EXPECT_EQ(first.Subscriptions(), 3u); // still listened to
    ASSERT_EQ(w.ads.videos.size(), 2u);   // the next one loads at once
    EXPECT_TRUE(w.manager->RewardedVideoIsInitialized());

    w.Frames(50, kStep);
    EXPECT_THAT(w.story, ElementsAre("VideoClosedEarly raised"));
    first.DeliverRewarded(); // five seconds late
    w.Frames(1, kStep);
    EXPECT_EQ(first.Subscriptions(), 0u);
    w.Frames(5, kStep);
    EXPECT_THAT(w.story, ElementsAre("VideoClosedEarly raised", "log Video completed",
                                     "VideoSuccess raised"));
    EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute, kUnmute));
    // The video loaded after the close is still the one to show.
    EXPECT_EQ(w.ads.videos.size(), 2u);
    EXPECT_TRUE(w.manager->RewardedVideoIsInitialized());
    w.Opened();
    EXPECT_TRUE(w.ads.Latest().shown);
}

// The first video's reward arrives while the second is either loading or on screen. It must earn
// its success without requesting a third video, and without an unmute under the one that is
// playing.
TEST(AdsManager, ALateRewardNeverReplacesTheVideoLoadingOrPlayingMeanwhile) {
    struct Case {
        const char* what;
        bool playing;
    } cases[] = {{"still loading", false}, {"playing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdsWorld w;
        w.Started();
        w.Opened();
        auto& first = w.ads.Latest();
        // Switched off only after the first video has been shown, so that just the second one
        // stays unloaded.
        w.ads.loadInstantly = false;
        first.DeliverClosed();
        w.Frames(1, kStep);
        ASSERT_EQ(w.ads.videos.size(), 2u);
        auto& second = w.ads.Latest();
        if (c.playing) {
            second.loaded = true;
            w.Opened();
        }
        first.DeliverRewarded();
        w.Frames(1, kStep);
        EXPECT_EQ(w.ads.videos.size(), 2u);
        // A late reward while the next video plays leaves its music muted.
        using Calls = std::vector<RecordingAudio::Call>;
        Calls music = c.playing ? Calls{kMute, kUnmute, kMute} : Calls{kMute, kUnmute};
        EXPECT_EQ(w.MusicCalls(), music);
        second.loaded = true;
        // Brings both cases to the same point, with the second video open, before it is rewarded
        // and closed.
        if (!c.playing) w.Opened();
        second.DeliverRewarded();
        second.DeliverClosed();
        w.Frames(10, kStep);
        // The second video completes one or two frames after the late reward, before the first
        // half second is over. The two waits overlap and must still give one success each.
        EXPECT_EQ(w.Count("VideoSuccess raised"), 2);
        EXPECT_THAT(w.MusicCalls().back(), kUnmute);
    }
}

// Both videos were closed early and both wait for a reward. The first reward to come settles the
// matter for both: it gives the one success and detaches the second video as well, so that video's
// own reward is no longer heard.
TEST(AdsManager, TheLateRewardOfAnEarlierVideoDoesNotCompleteTheCloseOfALaterOne) {
    AdsWorld w;
    w.Started();
    w.Opened();
    auto& first = w.ads.Latest();
    first.DeliverClosed();
    w.Frames(1, kStep);
    w.Opened(); // the video loaded after the close
    auto& second = w.ads.Latest();
    second.DeliverClosed(); // closed early too
    first.DeliverRewarded();
    w.Frames(10, kStep);
    EXPECT_EQ(w.Count("VideoSuccess raised"), 1); // the first video's reward, once
    EXPECT_EQ(second.Subscriptions(), 0u);        // the offer is served: no longer waited on
    second.DeliverRewarded();
    w.Frames(10, kStep);
    EXPECT_EQ(w.Count("VideoSuccess raised"), 1);
}

// All three notifications are queued before any frame runs. The first two complete the video and
// detach it, but the third is already in the queue, where unsubscribing cannot reach it. If it
// were handled as a close, it could request a third video or unmute again, which the counts below
// rule out.
TEST(AdsManager, NotificationsQueuedAfterTheirVideoWasDoneWithAreDropped) {
    AdsWorld w;
    w.Started();
    w.Opened();
    auto& video = w.ads.Latest();
    video.DeliverRewarded();
    video.DeliverClosed();
    video.DeliverClosed(); // a repeated close, queued before the completion detached the video
    w.Frames(30, kStep);
    EXPECT_EQ(w.Count("VideoSuccess raised"), 1);
    EXPECT_EQ(w.ads.videos.size(), 2u);
    EXPECT_THAT(w.MusicCalls(), ElementsAre(kMute, kUnmute));
}

// Records on which thread the music bus is touched.
class ThreadAudio : public RecordingAudio {
public:
    // The base call keeps the normal recording intact. The thread list has no lock, as the test
    // expects every call to come from the main thread.
    void MuteBus(const std::string& bus) override {
        threads.push_back(std::this_thread::get_id());
        RecordingAudio::MuteBus(bus);
    }
    void UnmuteBus(const std::string& bus) override {
        threads.push_back(std::this_thread::get_id());
        RecordingAudio::UnmuteBus(bus);
    }
    std::vector<std::thread::id> threads;
};

TEST(AdsManager, NotificationsFromTheSdksOwnThreadAreHandledOnTheMainThread) {
    AdsWorld w;
    ThreadAudio audio;
    // Replaces the world's own audio before the manager starts, so the calls are found in this
    // object and not through MusicCalls().
    w.services.audio.Use(audio);
    w.Started();
    w.manager->ShowRewardedVideo();
    auto& video = w.ads.Latest();
    // Set as the last act of the SDK's thread, so once the loop sees it, all three notifications
    // have been handed over. It is atomic because both threads use it.
    std::atomic<bool> delivered{false};
    std::thread sdk([&video, &delivered] {
        video.DeliverOpening();
        video.DeliverClosed();
        video.DeliverRewarded();
        delivered = true;
    });
    // The main thread keeps running frames while the SDK's thread delivers. They take no
    // time, as the three notifications come together; then time runs for the success.
    while (!delivered)
        w.Frames(1, 0.0f);
    w.Frames(10, kStep);
    sdk.join();
    EXPECT_EQ(w.Count("VideoSuccess raised"), 1);
    // One mute and one unmute, and nothing else, so both entries can be compared with the main
    // thread's id.
    ASSERT_EQ(audio.threads.size(), 2u);
    EXPECT_EQ(audio.threads[0], std::this_thread::get_id());
    EXPECT_EQ(audio.threads[1], std::this_thread::get_id());
}

// Destroys the manager while its video is on screen, the moment when notifications are still to
// come. The fake video outlives it, so the later deliveries would call into a destroyed component
// if a handler had stayed behind. The second of frames afterwards gives a leftover success or
// early close the time to be raised.
TEST(AdsManager, LeavesNoHandlerWithTheSdkWhenDestroyed) {
    AdsWorld w;
    w.Started();
    w.manager->ShowRewardedVideo();
    auto& video = w.ads.Latest();
    w.scene->Destroy(w.manager->Owner());
    w.Frames(1, kStep);
    EXPECT_EQ(video.Subscriptions(), 0u);
    video.DeliverClosed();
    video.DeliverRewarded();
    w.Frames(10, kStep);
    EXPECT_THAT(w.story, IsEmpty());
}

} // namespace
} // namespace td::test
