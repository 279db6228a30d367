// The platform services as the shipped designer data wires them.

#include "app/common/Headless.h"
#include "services/AdsManager.h"
#include "support/FakeIosBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace td::test {
namespace {

using ::testing::ElementsAre;
using json = nlohmann::json;

HeadlessGame::Options Shipped(RuntimePlatform platform, bool testAds) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.platform = platform;
    options.testAds = testAds;
    return options;
}

AdsManager& AdsOf(HeadlessGame& game) {
    GameObject* ads = game.GetScene().Find("Ads");
    EXPECT_TRUE(ads);
    return *ads->GetComponent<AdsManager>();
}

/// The trace lines about the video, as "<seconds> <what>", from the given line on.
std::vector<std::string> VideoStory(const HeadlessGame& game, std::size_t from = 0) {
    // Each trace line is a JSON object, and the first key found in the order below names the
    // entry. Lines with none of these keys are skipped, so the tests can list a whole story
    // without the unrelated trace.
    std::vector<std::string> out;
    for (std::size_t i = from; i < game.Trace().size(); ++i) {
        json line = json::parse(game.Trace()[i]);
        std::string what;
        if (line.contains("testAdvert"))
            what = "advert " + line["testAdvert"].get<std::string>();
        else if (line.contains("mute"))
            what = "mute " + line["mute"].get<std::string>();
        else if (line.contains("unmute"))
            what = "unmute " + line["unmute"].get<std::string>();
        else if (line.contains("event"))
            what = line["event"].get<std::string>();
        else if (line.contains("log"))
            what = "log " + line["log"].get<std::string>();
        else
            continue;
        // One decimal is enough to tell the steps of a video apart: a line with t 3.5 and event
        // VideoSuccess becomes "3.5 VideoSuccess".
        char time[16];
        std::snprintf(time, sizeof time, "%.1f", line["t"].get<double>());
        out.push_back(std::string(time) + " " + what);
    }
    return out;
}

TEST(ShippedServices, OnTheDesktopAVideoRequestFailsAtOnce) {
    HeadlessGame game(Shipped(RuntimePlatform::Other, false));
    // Load gives back an error when it fails, so a false value means that the data loaded.
    ASSERT_FALSE(game.Load());
    game.RunUntil(1.0);
    // The trace length before the request leaves the start-up lines out of the story. No frame
    // runs after ShowRewardedVideo, so the failure has to be raised inside that call.
    std::size_t from = game.Trace().size();
    AdsOf(game).ShowRewardedVideo();
    EXPECT_THAT(VideoStory(game, from), ElementsAre("1.0 VideoFailed"));
}

TEST(ShippedServices, TestAdvertsPlayAWholeVideoOnTheDesktop) {
    HeadlessGame game(Shipped(RuntimePlatform::Other, true));
    ASSERT_FALSE(game.Load());
    game.RunUntil(1.0);
    std::size_t from = game.Trace().size();
    AdsOf(game).ShowRewardedVideo();
    game.RunUntil(4.0);
    // Shown at 1.0: opens in the next frame, plays 2 s, succeeds 0.5 s after its close. On
    // the menu no offer stands, so round control leaves the reward unused.
    EXPECT_THAT(VideoStory(game, from),
                ElementsAre("1.0 advert showing", "1.0 mute Music", "3.0 advert closed",
                            "3.0 unmute Music", "3.5 log Video completed", "3.5 VideoSuccess",
                            "3.5 log A video completed with no continue offer standing (round: "
                            "no round): no extra time"));
}

TEST(ShippedServices, ANewBestScoreGoesToTheLeaderboard) {
    HeadlessGame game(Shipped(RuntimePlatform::IPhone, false));
    // The bridge has to be in place before Load, because signing in and the link check are
    // expected ahead of the score. ElementsAre also fails on an extra call or another order.
    FakeIosBridge ios(game.App().mainThread);
    ios.authenticate.outcomes = {PlatformResult::Success()};
    ios.reportScore.outcomes = {PlatformResult::Success()};
    game.App().bridges.ios = &ios;
    ASSERT_FALSE(game.Load());
    game.RunFrames(3);
    // Storing the score and raising the event by hand spares the test a played round; 4321 must
    // come out unchanged in the ReportScore call.
    game.Prefs().SetInt("HighScore", 4321);
    game.App().Data().Event("saveHighscore")->Raise();
    EXPECT_THAT(ios.calls, ElementsAre("AuthenticateLocalPlayer", "CanOpenUrl fb://",
                                       "ReportScore " + game.App().serviceConfig.leaderboardId +
                                           " 4321 context 1"));
}

} // namespace
} // namespace td::test
