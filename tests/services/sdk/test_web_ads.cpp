/*
 * Exercises WebAdsSdk, which carries rewarded videos between the game and an advert network living
 * in a web page. Requests going out are written down by RecordingNetwork; events coming in are
 * played by the tests through Deliver, addressed by the video's number, where the first video
 * requested is 1. What the game would notice, meaning notifications, pauses and log lines, lands
 * in one story so that its order can be compared. The last test puts AdsManager on top, inside a
 * ServicesWorld.
 */
#include "services/AdsManager.h"
#include "services/ServicesWorld.h"
#include "services/sdk/WebAds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace td {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using E = AdEvent;

/// The page's side, as a journal of what the bridge asked of it.
struct RecordingNetwork : IAdNetwork {
    void Begin(const Start& s) override {
        calls.push_back("begin " + s.network + " " + s.client + (s.testMode ? " test" : "") +
                        (s.standIn ? " stand-in" : "") + (s.sound ? " sound" : " silent"));
    }
    void Sound(bool on) override { calls.push_back(on ? "sound on" : "sound off"); }
    void Request(int video) override { calls.push_back("request " + std::to_string(video)); }
    void Show(int video) override { calls.push_back("show " + std::to_string(video)); }
    void Drop(int video) override { calls.push_back("drop " + std::to_string(video)); }
    std::vector<std::string> calls;
};

/// A bridge with a client configured, its pauses and one video's notifications in one story.
struct Bridge {
    // The client is put into the config before the SDK is built from it. Log lines, pauses and
    // notifications all go to the same vector, because the tests compare their order across these
    // three sources.
    explicit Bridge(std::string client = "ca-pub-0123456789012345", bool standIn = false) {
        config.adsWebClient = std::move(client);
        sdk = std::make_unique<WebAdsSdk>(network, config, log, standIn);
        log.AddSink([this](const LogLine& line) { story.push_back("log " + line.text); });
        sdk->onPlaying = [this](bool playing) { story.push_back(playing ? "paused" : "resumed"); };
    }
    // The subscriptions use the bridge itself as their key and the entries carry no video number,
    // so a story is only clear while one video is listened to.
    std::shared_ptr<IRewardedVideo> Listened() {
        auto video = sdk->NewRewardedVideo("unit");
        video->SubscribeOpening(this, [this] { story.push_back("opening"); });
        video->SubscribeRewarded(this, [this](const AdReward&) { story.push_back("reward"); });
        video->SubscribeClosed(this, [this] { story.push_back("closed"); });
        return video;
    }
    /// Started, with video 1 loaded and shown.
    std::shared_ptr<IRewardedVideo> Shown() {
        // The order matters: a video is requested from the network after Initialize, and Show is
        // passed on only once the Loaded event has arrived.
        sdk->Initialize("phone-app");
        auto video = Listened();
        video->Load(AdRequest{});
        sdk->Deliver(1, E::Loaded);
        video->Show();
        return video;
    }

    ServiceConfig config;
    Log log;
    RecordingNetwork network;
    // Declared after the config, log and network it is built from, so it is destroyed before them.
    std::unique_ptr<WebAdsSdk> sdk;
    std::vector<std::string> story;
};

// The game is paused before "opening" is heard and resumed before "closed". Done is the last word
// on a video: its status is logged, and if no close came before, Done supplies it, as in the error
// case, where the log line precedes "resumed" and "closed". A video that never opened is closed
// without any pause or resume. A reward may still follow the close, but not Done.
TEST(WebAds, TheNetworksEventsInAnyOrderGiveEachNotificationOnceAndThePauseAroundTheVideo) {
    struct Case {
        const char* name;
        std::vector<std::pair<E, const char*>> events;
        std::vector<std::string> story;
    } cases[] = {
        {"watched (the API's order)",
         {{E::Opened, ""}, {E::Rewarded, ""}, {E::Closed, ""}, {E::Done, "viewed"}},
         {"paused", "opening", "reward", "resumed", "closed",
          "log Rewarded video 1: breakStatus viewed"}},
        {"dismissed early: the dismissal and the close are one close",
         {{E::Opened, ""}, {E::Dismissed, ""}, {E::Closed, ""}, {E::Done, "dismissed"}},
         {"paused", "opening", "resumed", "closed", "log Rewarded video 1: breakStatus dismissed"}},
        {"the reward after the close",
         {{E::Opened, ""}, {E::Closed, ""}, {E::Rewarded, ""}, {E::Done, "viewed"}},
         {"paused", "opening", "resumed", "closed", "reward",
          "log Rewarded video 1: breakStatus viewed"}},
        {"an error while it plays closes it",
         {{E::Opened, ""}, {E::Done, "error"}},
         {"paused", "opening", "log Rewarded video 1: breakStatus error", "resumed", "closed"}},
        {"a show that never opens is closed at the end",
         {{E::Done, "other"}},
         {"log Rewarded video 1: breakStatus other", "closed"}},
        {"nothing counts after the last word, and nothing twice",
         {{E::Opened, ""},
          {E::Opened, ""},
          {E::Rewarded, ""},
          {E::Rewarded, ""},
          {E::Done, "viewed"},
          {E::Rewarded, ""},
          {E::Closed, ""}},
         {"paused", "opening", "reward", "log Rewarded video 1: breakStatus viewed", "resumed",
          "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge b;
        auto video = b.Shown();
        b.story.clear();
        for (auto [event, status] : c.events)
            b.sdk->Deliver(1, event, status);
        EXPECT_EQ(b.story, c.story);
        EXPECT_FALSE(video->IsLoaded());
        // The events themselves send nothing to the network; in particular the bridge does not ask
        // for a next video on its own.
        EXPECT_THAT(b.network.calls, ElementsAre("begin adplacement ca-pub-0123456789012345 sound",
                                                 "request 1", "show 1"));
    }
}

// Only the Loaded event makes a video ready, and a later Done takes that back, whatever its status
// says. The page may withdraw a video before it was shown, as the "ignored" case has it.
TEST(WebAds, AVideoIsLoadedFromItsLoadedEventUntilShownOrOver) {
    struct Case {
        const char* name;
        std::vector<std::pair<E, const char*>> events;
        bool loaded;
    } cases[] = {
        {"still loading", {}, false},
        {"loaded", {{E::Loaded, ""}}, true},
        {"not ready", {{E::Done, "notReady"}}, false},
        {"frequency capped", {{E::Done, "frequencyCapped"}}, false},
        {"loaded, then given up by the network", {{E::Loaded, ""}, {E::Done, "ignored"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge b;
        b.sdk->Initialize("phone-app");
        auto video = b.Listened();
        video->Load(AdRequest{});
        for (auto [event, status] : c.events)
            b.sdk->Deliver(1, event, status);
        EXPECT_EQ(video->IsLoaded(), c.loaded);
        // Show on a video that is not loaded must not reach the network, so the last call stays
        // "request 1". The loop below uses rfind with position 0 as a test for the start of each
        // line, so any notification or pause in the story fails it.
        video->Show();
        EXPECT_EQ(b.network.calls.back(), c.loaded ? "show 1" : "request 1");
        // A failed load says nothing to the game but its log line; a later check asks again.
        for (const std::string& line : b.story)
            EXPECT_EQ(line.rfind("log Rewarded video", 0), 0u) << line;
    }
}

// A Load made while the page is hidden is held back and sent when the page shows again, with no
// second Load from the game. A video that is already loaded only reports itself as not loaded
// while hidden: its Show is ignored, and it is ready again afterwards without a new request.
TEST(WebAds, NoVideoIsAskedForNorShownWhileThePageIsHidden) {
    Bridge b;
    b.sdk->Initialize("phone-app");
    b.sdk->SetPageHidden(true);
    auto video = b.Listened();
    video->Load(AdRequest{});
    EXPECT_EQ(b.network.calls.back(), "begin adplacement ca-pub-0123456789012345 sound");
    b.sdk->SetPageHidden(false);
    EXPECT_EQ(b.network.calls.back(), "request 1");
    b.sdk->Deliver(1, E::Loaded);
    b.sdk->SetPageHidden(true);
    EXPECT_FALSE(video->IsLoaded());
    video->Show();
    EXPECT_EQ(b.network.calls.back(), "request 1");
    b.sdk->SetPageHidden(false);
    EXPECT_TRUE(video->IsLoaded());
}

// Releasing the test's pointer sends "drop 1", but the network can go on sending events for a
// video already on screen. The notifications are gone while the pause and the resume still come in
// pairs. An Opened after Done is ignored, since no close would follow to resume the game.
TEST(WebAds, ADroppedVideoIsForgottenButTheGameStillPausesAroundIt) {
    Bridge b;
    auto video = b.Shown();
    video.reset();
    EXPECT_EQ(b.network.calls.back(), "drop 1");
    b.story.clear();
    b.sdk->Deliver(1, E::Opened);
    b.sdk->Deliver(1, E::Rewarded);
    b.sdk->Deliver(1, E::Closed);
    // The status comes from the page, and the log line keeps it without the quote and the angle
    // brackets: "viewedscript".
    b.sdk->Deliver(1, E::Done, "viewed\"<script>");
    b.sdk->Deliver(1, E::Opened); // a stray word after the last: the game is not held up
    EXPECT_THAT(b.story,
                ElementsAre("paused", "resumed", "log Rewarded video 1: breakStatus viewedscript"));
}

TEST(WebAds, TheNetworkStartsOnceWhereAClientIsSetAndHearsTheMusicSwitch) {
    struct Case {
        const char* name;
        const char* client;
        bool standIn;
        std::vector<std::string> calls;
    } cases[] = {
        {"no client: no adverts, and no script", "", false, {}},
        {"a client",
         "ca-pub-0123456789012345",
         false,
         {"begin adplacement ca-pub-0123456789012345 silent", "sound on"}},
        {"the stand-in, without a client",
         "",
         true,
         {"begin adplacement ca-pub-0000000000000000 test stand-in silent", "sound on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge b(c.client, c.standIn);
        EXPECT_EQ(b.sdk->ServesEveryPlatform(), !c.calls.empty());
        b.sdk->SetSound(false);
        b.sdk->Initialize("phone-app");
        b.sdk->Initialize("phone-app");
        b.sdk->SetSound(true);
        EXPECT_EQ(b.network.calls, c.calls);
    }
}

// With the game's advertising part on top: the rules of the continue hold whatever the
// network's order.
TEST(WebAds, TheContinueGetsOneSuccessAndTheMusicBackOnlyWhenItIsOn) {
    // In the music column 0 means the player has it on and 1 means off.
    struct Case {
        const char* name;
        std::vector<E> events;
        std::int32_t music;
        int successes;
        bool unmuted;
    } cases[] = {
        {"watched", {E::Opened, E::Rewarded, E::Closed}, 0, 1, true},
        {"watched, music off", {E::Opened, E::Rewarded, E::Closed}, 1, 1, false},
        {"reward after the close", {E::Opened, E::Closed, E::Rewarded}, 0, 1, true},
        {"reward after the close, music off", {E::Opened, E::Closed, E::Rewarded}, 1, 1, false},
        {"dismissed", {E::Opened, E::Dismissed, E::Closed}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServicesWorld w(RuntimePlatform::Other);
        RecordingNetwork network;
        WebAdsSdk sdk(network, w.config, w.log, true);
        // Has to happen before the first frame, because the manager starts in that frame and then
        // uses whichever SDK the bridges point to.
        w.bridges.ads = &sdk;
        w.prefs.SetInt("Music", c.music);
        auto& manager = w.Add<AdsManager>("Ads");
        manager.VideoSuccess = &w.videoSuccess;
        manager.VideoFailed = &w.videoFailed;
        w.RecordEvents();
        // This frame starts the manager, which requests video 1; only then can its Loaded event be
        // delivered.
        w.Frames(1, 0.1f);
        sdk.Deliver(1, E::Loaded);
        ASSERT_TRUE(manager.RewardedVideoIsInitialized());
        manager.ShowRewardedVideo();
        for (E event : c.events) {
            sdk.Deliver(1, event);
            w.Frames(1, 0.1f);
        }
        sdk.Deliver(1, E::Done, "viewed");
        // Ten steps of 0.1 make a full second, longer than the half second the manager waits
        // before raising a success.
        w.Frames(10, 0.1f);
        EXPECT_EQ(w.Count("VideoSuccess raised"), c.successes);
        // A dismissal is no failure either: VideoFailed stands for a request that could not be
        // shown.
        EXPECT_EQ(w.Count("VideoFailed raised"), 0);
        int mutes = 0, unmutes = 0;
        for (auto& call : w.audio.Calls())
            if (call.name == "Music")
                ++(call.kind == RecordingAudio::Call::Kind::Mute ? mutes : unmutes);
        EXPECT_EQ(mutes, 1);
        EXPECT_EQ(unmutes, c.unmuted ? 1 : 0);
        EXPECT_THAT(network.calls, ::testing::Contains("request 2")) << "the next video";
    }
}

} // namespace
} // namespace td
