#include "services/PlatformManager.h"
#include "services/ServicesWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct GamesWorld : ServicesWorld {
    explicit GamesWorld(RuntimePlatform platform) : ServicesWorld(platform) {
        manager = &Add<PlatformManager>("Platform");
    }
    /// Loads the scene and lets its start-up sign-in fail silently, then forgets it all.
    void StartedSignedOut() {
        android.silentSignIn.outcomes.push_back(PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED"));
        android.signIn.outcomes.push_back(PlatformResult::Failure(12501, "canceled"));
        ios.authenticate.outcomes.push_back(PlatformResult::Failure(2, "canceled"));
        Frames(5);
        Forget();
    }
    void Started(bool signedIn) {
        if (signedIn)
            StartedSignedIn();
        else
            StartedSignedOut();
    }
    void StartedSignedIn() {
        android.silentSignIn.outcomes.push_back(PlatformResult::Success());
        ios.authenticate.outcomes.push_back(PlatformResult::Success());
        Frames(5);
        Forget();
    }
    void Forget() {
        story.clear();
        android.calls.clear();
        ios.calls.clear();
    }
    /// Callbacks that write what they were called with into the story.
    PlatformManager::ConnectCallback Success(std::string name = "success") {
        return [this, name](bool v) { story.push_back(name + " " + (v ? "true" : "false")); };
    }
    PlatformManager::ConnectCallback Error(std::string name = "error") { return Success(name); }
    const std::vector<std::string>& Calls() const {
        return services.platform == RuntimePlatform::IPhone ? ios.calls : android.calls;
    }

    PlatformManager* manager = nullptr;
};

const char* const kSignInClient = "GetSignInClient(DEFAULT_GAMES_SIGN_IN + id, profile)";

TEST(PlatformManager, ConnectFollowsEachPathToItsCallbackAndLogLines) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        std::function<void(GamesWorld&)> script;
        std::vector<std::string> calls;
        std::vector<std::string> story;
    } cases[] = {
        {"silent sign-in",
         RuntimePlatform::Android,
         [](GamesWorld& w) { w.android.silentSignIn.outcomes = {PlatformResult::Success()}; },
         {"IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn",
          "SetViewForPopupsToMainActivity", "SetGravityForPopups 49"},
         {"success true"}},
        {"interactive sign-in after a silent failure",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.android.silentSignIn.outcomes = {PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED")};
             w.android.signIn.outcomes = {PlatformResult::Success()};
         },
         {"IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn", "SignIn",
          "SetViewForPopupsToMainActivity", "SetGravityForPopups 49"},
         {"log SignInSilent failed: 4: SIGN_IN_REQUIRED", "success true"}},
        {"both sign-ins fail",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.android.silentSignIn.outcomes = {PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED")};
             w.android.signIn.outcomes = {PlatformResult::Failure(12501, "canceled")};
         },
         {"IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn", "SignIn"},
         {"log SignInSilent failed: 4: SIGN_IN_REQUIRED", "error false",
          "log SignIn failed: 12501::canceled"}},
        {"services missing and not made available",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.android.availability = {2};
             w.android.makeAvailable.outcomes = {false};
         },
         {"IsGooglePlayServicesAvailable", "MakeGooglePlayServicesAvailable"},
         {"log Google Api not avaliable on current device, trying to resolve",
          "log Google Api not available", "error false"}},
        {"services made available, then signed in",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.android.availability = {2, 0};
             w.android.makeAvailable.outcomes = {true};
             w.android.silentSignIn.outcomes = {PlatformResult::Success()};
         },
         {"IsGooglePlayServicesAvailable", "MakeGooglePlayServicesAvailable",
          "IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn",
          "SetViewForPopupsToMainActivity", "SetGravityForPopups 49"},
         {"log Google Api not avaliable on current device, trying to resolve", "success true"}},
        {"services reported available but still missing",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.android.availability = {2};
             w.android.makeAvailable.outcomes = {true, true};
         },
         {"IsGooglePlayServicesAvailable", "MakeGooglePlayServicesAvailable",
          "IsGooglePlayServicesAvailable"},
         {"log Google Api not avaliable on current device, trying to resolve",
          "log Google Api not available", "error false"}},
        {"Game Center authentication",
         RuntimePlatform::IPhone,
         [](GamesWorld& w) { w.ios.authenticate.outcomes = {PlatformResult::Success()}; },
         {"AuthenticateLocalPlayer"},
         {"success true"}},
        {"Game Center authentication fails",
         RuntimePlatform::IPhone,
         [](GamesWorld& w) {
             w.ios.authenticate.outcomes = {PlatformResult::Failure(3, "The request timed out.")};
         },
         {"AuthenticateLocalPlayer"},
         {"log Authenticate is failed! Error with code: 3 and description: The request timed out.",
          "error false"}},
        {"desktop", RuntimePlatform::Other, [](GamesWorld&) {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesWorld w(c.platform);
        w.Load(); // not started: the start-up sign-in stays out of the way
        c.script(w);
        w.manager->Connect(w.Success(), w.Error());
        for (int i = 0; i < 6; ++i)
            w.scene->GetServices().mainThread->RunPending();
        EXPECT_THAT(w.Calls(), ElementsAreArray(c.calls));
        EXPECT_THAT(w.story, ElementsAreArray(c.story));
        if (c.platform == RuntimePlatform::Other) {
            EXPECT_THAT(w.android.calls, IsEmpty());
            EXPECT_THAT(w.ios.calls, IsEmpty());
        }
    }
}

TEST(PlatformManager, ErrorTextsCarryTheirCodeOnce) {
    struct Case {
        int code;
        const char* message;
        const char* expected;
    } cases[] = {
        {4, "4: SIGN_IN_REQUIRED", "SignInSilent failed: 4: SIGN_IN_REQUIRED"},
        {7, "network error", "SignInSilent failed: 7::network error"},
        {1, "12: not the same code", "SignInSilent failed: 1::12: not the same code"},
        {-3, "-3 negative", "SignInSilent failed: -3 negative"},
        {8, "", "SignInSilent failed: 8::"},
        {8, "8", "SignInSilent failed: 8"},
    };
    for (const Case& c : cases) {
        GamesWorld w(RuntimePlatform::Android);
        w.android.silentSignIn.outcomes = {PlatformResult::Failure(c.code, c.message)};
        w.android.signIn.outcomes = {PlatformResult::Success()};
        w.Frames(3);
        EXPECT_THAT(w.capture.Texts(), ElementsAre(c.expected));
    }
}

TEST(PlatformManager, StartUpSignsInWithoutCallbacks) {
    GamesWorld w(RuntimePlatform::Android);
    w.android.silentSignIn.outcomes = {PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED")};
    w.android.signIn.outcomes = {PlatformResult::Failure(12501, "12501: canceled")};
    w.Frames(5);
    EXPECT_THAT(w.android.calls, ElementsAre("IsGooglePlayServicesAvailable", kSignInClient,
                                             "SilentSignIn", "SignIn"));
    EXPECT_THAT(w.story, ElementsAre("log SignInSilent failed: 4: SIGN_IN_REQUIRED",
                                     "log SignIn failed: 12501: canceled"));
}

TEST(PlatformManager, ConnectWhenSignedInSucceedsAtOnceWithoutThePlatform) {
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::IPhone}) {
        SCOPED_TRACE(ToString(platform));
        GamesWorld w(platform);
        w.StartedSignedIn();
        w.manager->Connect(w.Success(), w.Error());
        EXPECT_THAT(w.story, ElementsAre("success true"));
        EXPECT_THAT(w.Calls(), IsEmpty());
    }
}

TEST(PlatformManager, APlayerWhoseAccountWasRemovedSignsInAfresh) {
    GamesWorld w(RuntimePlatform::Android);
    w.StartedSignedIn();
    w.android.account.reset(); // removed in the phone's settings
    w.manager->SubmitScore();
    EXPECT_THAT(w.android.calls, IsEmpty()); // counts as signed out

    w.android.silentSignIn.outcomes = {PlatformResult::Success()};
    w.android.leaderboardIntent.outcomes = {{PlatformResult::Success(), {"VIEW_LEADERBOARD", ""}}};
    w.manager->OpenLeaderBoard();
    w.Frames(3);
    EXPECT_THAT(w.android.calls,
                ElementsAre("IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn",
                            "SetViewForPopupsToMainActivity", "SetGravityForPopups 49",
                            "GetLeaderboardIntent board", "NewProxyActivity -> #1",
                            "#1 StartForResult VIEW_LEADERBOARD "));
}

TEST(PlatformManager, OverlappingConnectsKeepTheirOwnCallbacks) {
    GamesWorld w(RuntimePlatform::Android);
    w.Load();
    w.manager->Connect(w.Success("first success"), w.Error("first error"));
    w.manager->Connect(w.Success("second success"), w.Error("second error"));
    EXPECT_EQ(w.android.silentSignIn.Waiting(), 2u);

    w.android.silentSignIn.Answer(PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED"));
    w.android.silentSignIn.Answer(PlatformResult::Success());
    w.mainThread.RunPending();
    EXPECT_THAT(w.story,
                ElementsAre("log SignInSilent failed: 4: SIGN_IN_REQUIRED", "second success true"));
    w.android.signIn.Answer(PlatformResult::Failure(12501, "canceled"));
    w.mainThread.RunPending();
    EXPECT_THAT(w.story,
                ElementsAre("log SignInSilent failed: 4: SIGN_IN_REQUIRED", "second success true",
                            "first error false", "log SignIn failed: 12501::canceled"));
}

TEST(PlatformManager, OpenLeaderBoardShowsItSigningInFirstWhenNeeded) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool signedIn;
        std::vector<std::string> calls;
    } cases[] = {
        {"Android, signed in",
         RuntimePlatform::Android,
         true,
         {"GetLeaderboardIntent board", "NewProxyActivity -> #1",
          "#1 StartForResult VIEW_LEADERBOARD board", "#1 Finish"}},
        {"Android, signed out",
         RuntimePlatform::Android,
         false,
         {"IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn",
          "SetViewForPopupsToMainActivity", "SetGravityForPopups 49", "GetLeaderboardIntent board",
          "NewProxyActivity -> #1", "#1 StartForResult VIEW_LEADERBOARD board", "#1 Finish"}},
        {"iOS, signed in",
         RuntimePlatform::IPhone,
         true,
         {"ShowGameCenterView state 0 board scope 2"}},
        {"iOS, signed out",
         RuntimePlatform::IPhone,
         false,
         {"AuthenticateLocalPlayer", "ShowGameCenterView state 0 board scope 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesWorld w(c.platform);
        w.Started(c.signedIn);
        w.android.silentSignIn.outcomes = {PlatformResult::Success()};
        w.ios.authenticate.outcomes = {PlatformResult::Success()};
        w.android.leaderboardIntent.outcomes = {
            {PlatformResult::Success(), {"VIEW_LEADERBOARD", "board"}}};
        w.android.activityResult.outcomes = {-1};
        w.manager->OpenLeaderBoard();
        w.Frames(5);
        EXPECT_THAT(w.Calls(), ElementsAreArray(c.calls));
        EXPECT_THAT(w.story, IsEmpty());
    }
}

TEST(PlatformManager, LeaderboardFailuresAreLoggedAndShowNothing) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        std::function<void(GamesWorld&)> script;
        std::vector<std::string> story;
    } cases[] = {
        {"Android sign-in fails",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.StartedSignedOut();
             w.android.silentSignIn.outcomes = {PlatformResult::Failure(4, "4: SIGN_IN_REQUIRED")};
             w.android.signIn.outcomes = {PlatformResult::Failure(12501, "canceled")};
         },
         {"log SignInSilent failed: 4: SIGN_IN_REQUIRED", "log Failed to connect from Leaderboards",
          "log SignIn failed: 12501::canceled"}},
        {"Game Center authentication fails",
         RuntimePlatform::IPhone,
         [](GamesWorld& w) {
             w.StartedSignedOut();
             w.ios.authenticate.outcomes = {PlatformResult::Failure(2, "canceled")};
         },
         {"log Authenticate is failed! Error with code: 2 and description: canceled",
          "log Failed to connect from Leaderboards"}},
        {"no leaderboard intent",
         RuntimePlatform::Android,
         [](GamesWorld& w) {
             w.StartedSignedIn();
             w.android.leaderboardIntent.outcomes = {
                 {PlatformResult::Failure(26502, "CLIENT_RECONNECT_REQUIRED"), {}}};
         },
         {"log Failed to Get leaderboards Intent 26502::CLIENT_RECONNECT_REQUIRED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesWorld w(c.platform);
        c.script(w);
        w.manager->OpenLeaderBoard();
        w.Frames(5);
        EXPECT_THAT(w.story, ElementsAreArray(c.story));
        EXPECT_EQ(w.android.proxies.size(), 0u);
        for (auto& call : w.ios.calls)
            EXPECT_NE(call.rfind("ShowGameCenterView", 0), 0u);
    }
}

TEST(PlatformManager, SubmitScoreSendsTheStoredBestScoreWhenSignedIn) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool signedIn;
        std::optional<std::int32_t> best;
        std::optional<PlatformResult> outcome;
        std::vector<std::string> calls;
        std::vector<std::string> story;
    } cases[] = {
        {"Android",
         RuntimePlatform::Android,
         true,
         1234,
         PlatformResult::Success(),
         {"SubmitScoreImmediate board 1234 Tag"},
         {}},
        {"Android, nothing stored",
         RuntimePlatform::Android,
         true,
         std::nullopt,
         PlatformResult::Success(),
         {"SubmitScoreImmediate board 0 Tag"},
         {}},
        {"Android, widest score",
         RuntimePlatform::Android,
         true,
         INT32_MAX,
         PlatformResult::Success(),
         {"SubmitScoreImmediate board 2147483647 Tag"},
         {}},
        {"Android, negative keeps its sign",
         RuntimePlatform::Android,
         true,
         -5,
         PlatformResult::Success(),
         {"SubmitScoreImmediate board -5 Tag"},
         {}},
        {"Android, refused",
         RuntimePlatform::Android,
         true,
         10,
         PlatformResult::Failure(26503, "26503: NETWORK_ERROR_OPERATION_FAILED"),
         {"SubmitScoreImmediate board 10 Tag"},
         {"log Failed to Submit Score Immediate 26503: NETWORK_ERROR_OPERATION_FAILED"}},
        {"Android, signed out", RuntimePlatform::Android, false, 10, std::nullopt, {}, {}},
        {"iOS",
         RuntimePlatform::IPhone,
         true,
         77,
         PlatformResult::Success(),
         {"ReportScore board 77 context 1"},
         {"log Score Report Success"}},
        {"iOS, refused",
         RuntimePlatform::IPhone,
         true,
         77,
         PlatformResult::Failure(6, "The requested operation could not be completed"),
         {"ReportScore board 77 context 1"},
         {"log Score Report failed! Code: 6 Message: The requested operation could not be "
          "completed"}},
        {"iOS, signed out", RuntimePlatform::IPhone, false, 77, std::nullopt, {}, {}},
        {"desktop", RuntimePlatform::Other, true, 77, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesWorld w(c.platform);
        w.Started(c.signedIn);
        if (c.best) w.prefs.SetInt("HighScore", *c.best);
        if (c.outcome) {
            w.android.submitScore.outcomes = {*c.outcome};
            w.ios.reportScore.outcomes = {*c.outcome};
        }
        w.manager->SubmitScore();
        w.Frames(2);
        EXPECT_THAT(w.Calls(), ElementsAreArray(c.calls));
        EXPECT_THAT(w.story, ElementsAreArray(c.story));
    }
}

TEST(PlatformManager, DisconnectPerPlatform) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool signedIn;
        std::vector<std::string> calls;
        bool calledBack;
        bool stillSubmits;
    } cases[] = {
        {"Android",
         RuntimePlatform::Android,
         true,
         {"GetSignInClient(DEFAULT_GAMES_SIGN_IN)", "RevokeAccess"},
         true,
         false},
        {"Android, no account", RuntimePlatform::Android, false, {}, true, false},
        {"iOS", RuntimePlatform::IPhone, true, {}, true, true},
        {"desktop", RuntimePlatform::Other, true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesWorld w(c.platform);
        w.Started(c.signedIn);
        w.android.revokeAccess.outcomes = {Done{}};
        bool calledBack = false;
        w.manager->Disconnect([&] { calledBack = true; });
        w.Frames(2);
        EXPECT_THAT(w.Calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(calledBack, c.calledBack);
        w.Forget();
        w.ios.reportScore.outcomes = {PlatformResult::Success()};
        w.manager->SubmitScore();
        EXPECT_EQ(!w.Calls().empty(), c.stillSubmits);
    }
}

TEST(PlatformManager, ResultsArrivingAfterTheComponentIsGoneAreDropped) {
    GamesWorld w(RuntimePlatform::Android);
    w.Load();
    w.manager->Connect(w.Success(), w.Error());
    w.scene->Destroy(w.manager->Owner());
    w.Frames(1);
    w.android.silentSignIn.Answer(PlatformResult::Success());
    w.Frames(2);
    EXPECT_THAT(w.story, IsEmpty());
    EXPECT_THAT(w.android.calls,
                ElementsAre("IsGooglePlayServicesAvailable", kSignInClient, "SilentSignIn"));
}

} // namespace
} // namespace td::test
