/*
 * Plays rounds on headless games and hands their recordings to one RoundVerifier shared by the
 * suite, which answers with a score or with a refusal text. A test builds a game from Client,
 * loads it, gets a Recording from Play or from a recorder it feeds itself, and calls Verify with
 * the seed the round was issued for. Between playing and verifying, the tests damage the
 * recording, send it through text, replay it on a copied or a freshly loaded game, or verify it
 * from several threads. The verifier must have its data folder before a test runs, so it is set up
 * once for the suite.
 */
#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "events/GameEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace td::test {
namespace {

class RoundCheck : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. AddDataFolder gives an error when it fails, so
    // false is success.
    static void SetUpTestSuite() {
        verifier = new RoundVerifier(TILEDRIFT_VERSION);
        std::string hash;
        ASSERT_FALSE(verifier->AddDataFolder(TILEDRIFT_ASSETS, hash));
    }
    static void TearDownTestSuite() { delete verifier; }

    // A fatal assertion cannot be used in a function that returns a value, so a failed round is
    // noted and an empty Recording returned. The caller carries on with that and fails at its own
    // checks of the score.
    static Recording Play(HeadlessGame& game, std::uint64_t seed, RoundPlay play = {}) {
        std::string error;
        auto round = PlayRankedRound(game, seed, TILEDRIFT_VERSION, play, error);
        EXPECT_TRUE(round) << error;
        return round ? *round : Recording{};
    }

    // gameSeed is the seed of the game itself, apart from the round seed given to Play. Tracing is
    // off here; the test that compares traces turns it on.
    static HeadlessGame::Options Client(std::uint64_t gameSeed) {
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.seed = gameSeed;
        options.trace = false;
        return options;
    }

    static inline RoundVerifier* verifier = nullptr;
};

/// Where two traces part: the first line that differs, each side's, or empty when they agree.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::string left = i < a.size() ? a[i] : "(none)", right = i < b.size() ? b[i] : "(none)";
        if (left != right) return "line " + std::to_string(i + 1) + ":\n  " + left + "\n  " + right;
    }
    return {};
}

TEST_F(RoundCheck, FramesCountedInsteadOfRunAreFramesOfTheRound) {
    // A front end counts the frames that have nothing to do instead of running them, as the
    // browser does; the round sent must still play to its end on the server.
    HeadlessGame game(Client(1));
    ASSERT_FALSE(game.Load());
    Scene& scene = game.GetScene();
    RoundRecorder recorder(TILEDRIFT_VERSION, DataFolderHash(TILEDRIFT_ASSETS), false);
    recorder.Attach(scene);
    bool started = false;
    // The recorder learns of the round through this handler, and started moves the loop below from
    // pressing PlayButton to playing.
    game.onEvent = [&](const GameEvent& e, const EventPayload& payload) {
        recorder.OnEvent(e, payload, game.App().services);
        if (e.name == "StartGame") started = true;
    };
    // Set before PlayButton is first pressed, and the same number is given to Verify at the end.
    game.App().services.roundSeed = 4242;
    const float frame = 1.0f / 60;
    std::int64_t slept = 0;
    // The bound is about 333 seconds of frames at 60 a second. A round that never ends fails the
    // assertion after the loop instead of hanging the test.
    for (int i = 0; i < 20000 && !recorder.Done(); ++i) {
        if (!started) {
            game.Click("PlayButton");
        } else if (game.Click("DeclineButton")) {
            // The click is tried before idle frames are asked for, so a frame that answers the
            // offer is stepped and never skipped. The recorder is told only when the click went
            // through.
            recorder.Clicked("DeclineButton");
        } else if (scene.IdleFrames(frame, 1) >= 1) {
            scene.SkipIdleFrames(1, frame);
            ++slept;
            continue;
        }
        game.Step(frame);
    }
    ASSERT_TRUE(recorder.Done());
    // Without a skipped frame the verdict below would prove nothing about counted frames.
    EXPECT_GT(slept, 0) << "the game never waited with nothing to do";
    RoundVerdict verdict = verifier->Verify(recorder.Round(), 4242);
    ASSERT_TRUE(verdict.score) << verdict.refusal;
    EXPECT_EQ(verdict.score, recorder.Round().score);
}

TEST_F(RoundCheck, ARoundAfterEarlierPlayReplaysToItsScoreOnAFreshGame) {
    // The same ticket seed played by two clients whose games went different ways before:
    // another game seed, an unranked round, time in the menu.
    HeadlessGame first(Client(1)), second(Client(99));
    ASSERT_FALSE(first.Load());
    ASSERT_FALSE(second.Load());
    Recording a = Play(first, 4242);
    second.RunFrames(40);
    RoundPlay warmUp;
    warmUp.tapSeed = 3;
    warmUp.frameTime = 1.0 / 30;
    std::string error;
    ASSERT_TRUE(PlayRankedRound(second, 17, TILEDRIFT_VERSION, warmUp, error)) << error;
    // With no round seed set, the 90 frames that follow are plain time in the menu.
    second.App().services.roundSeed.reset();
    second.RunFrames(90);
    Recording b = Play(second, 4242);

    for (const Recording* round : {&a, &b}) {
        ASSERT_TRUE(round->score);
        EXPECT_GT(*round->score, 0);
        RoundVerdict verdict = verifier->Verify(*round, 4242);
        ASSERT_TRUE(verdict.score) << verdict.refusal;
        EXPECT_EQ(*verdict.score, *round->score);
        EXPECT_GT(verdict.seconds, 5);
    }
    // Same seed and inputs, other frames: the rounds are the game's alone, so equal scores
    // say nothing; what counts is that each replays to its own.
    Recording parsed;
    // The text must keep whatever the replay depends on; a frame time or press that came back
    // slightly different could lead to another score.
    ASSERT_FALSE(ParseRecording(RecordingText(b), parsed));
    EXPECT_EQ(verifier->Verify(parsed, 4242).score, b.score);
}

TEST_F(RoundCheck, RefusalsSayWhy) {
    HeadlessGame game(Client(5));
    ASSERT_FALSE(game.Load());
    const Recording good = Play(game, 77);
    // The unchanged round must pass first, so that a refusal below can only come from the one
    // thing its case changes.
    ASSERT_TRUE(verifier->Verify(good, 77).score);

    // change edits a copy of the good round, seed is the one Verify is asked with, and reason is a
    // piece of the refusal, so the wording around it may vary.
    struct Case {
        const char* name;
        std::function<void(Recording&)> change;
        std::uint64_t seed;
        const char* reason;
    };
    const Case cases[] = {
        {"another seed than the ticket's", [](Recording&) {}, 78, "another seed"},
        {"a changed score", [](Recording& r) { *r.score += 10; }, 77, "not the"},
        {"no claimed score", [](Recording& r) { r.score.reset(); }, 77, "claims no score"},
        {"unknown data", [](Recording& r) { r.dataHash = "0123456789abcdef"; }, 77,
         "does not hold"},
        {"another game version", [](Recording& r) { r.version = "0.0.1"; }, 77, "version"},
        {"a whole session", [](Recording& r) { r.roundAlone = false; }, 77, "round alone"},
        {"cut before the end", [](Recording& r) { r.frames.resize(r.frames.size() / 2); }, 77,
         "had not ended"},
        {"frames after the end",
         [](Recording& r) {
             r.frames.push_back({0.016f, false, false, {}, {}, 0});
         },
         77, "goes on"},
        {"a forged press",
         [](Recording& r) {
             // Moves the first press of a frame sideways, 600 to 450 or 500 to 650. An x that was
             // not negative stays so, which keeps the refusal about the score and not about a
             // press off the screen.
             for (auto& f : r.frames)
                 if (!f.presses.empty()) {
                     f.presses.front().x += f.presses.front().x > 540 ? -150.0f : 150.0f;
                 }
         },
         77, "scores"},
        {"presses faster than a person",
         [](Recording& r) {
             for (std::size_t i = 10; i < r.frames.size(); i += 2)
                 r.frames[i].presses.push_back({540, 1200});
         },
         77, "faster than a person"},
        {"key taps faster than a person",
         [](Recording& r) {
             for (std::size_t i = 10; i < r.frames.size(); i += 2)
                 r.frames[i].keys.push_back(GameKey::Press);
         },
         77, "faster than a person"},
        {"two keys in a frame",
         [](Recording& r) {
             // Assigned, not appended, so the frame holds exactly two keys; the same key twice is
             // still more than one.
             r.frames[5].keys = {GameKey::Up, GameKey::Up};
         },
         77, "more than one key"},
        {"idle frames", [](Recording& r) { r.frames[3].slept = 100; }, 77, "no idle lines"},
        {"a press off the screen",
         [](Recording& r) {
             r.frames[5].presses.push_back({-1, 9});
         },
         77, "outside the screen"},
        {"too many frames",
         [](Recording& r) {
             // resize keeps the real round in front and fills up behind it. These frames also run
             // on after the end, so the limit on their number has to be what is reported first.
             r.frames.resize(200000, {0.001f, false, false, {}, {}, 0});
         },
         77, "at most"},
    };
    for (const Case& c : cases) {
        Recording bad = good;
        c.change(bad);
        RoundVerdict verdict = verifier->Verify(bad, c.seed);
        EXPECT_FALSE(verdict.score) << c.name;
        EXPECT_NE(verdict.refusal.find(c.reason), std::string::npos)
            << c.name << ": " << verdict.refusal;
    }
}

TEST_F(RoundCheck, ACopiedGamePlaysAndJudgesAsALoadedOne) {
    // Replays run on copies of one game built per data version; each copy must be the game a
    // load of the data gives, line for line of the trace, with or without adverts.
    GameApp prototype;
    ASSERT_FALSE(prototype.LoadData(TILEDRIFT_ASSETS, DiskFiles()));
    prototype.ReadScene(TILEDRIFT_ASSETS, DiskFiles());
    ASSERT_FALSE(prototype.BuildScene());
    std::vector<Recording> rounds;
    for (bool adverts : {false, true}) {
        HeadlessGame::Options options = Client(21);
        options.trace = true;
        options.testAds = adverts;
        HeadlessGame loaded(options);
        // Set after loaded was constructed, so the two games differ in nothing but the prototype.
        // The prototype is declared outside the loop and outlives the copies.
        options.prototype = &prototype;
        HeadlessGame copied(options);
        ASSERT_FALSE(loaded.Load());
        ASSERT_FALSE(copied.Load());
        RoundPlay play;
        play.watchContinue = adverts;
        std::vector<std::string> clicked;
        // Both plays add to the same list, so the count of WatchButton further down covers the two
        // games together.
        play.clicked = [&](const std::string& name) { clicked.push_back(name); };
        Recording a = Play(loaded, 31, play);
        Recording b = Play(copied, 31, play);
        EXPECT_TRUE(RecordingText(a) == RecordingText(b)) << "adverts " << adverts;
        loaded.Emit({{"dump", loaded.Dump()}});
        copied.Emit({{"dump", copied.Dump()}});
        EXPECT_EQ(FirstDifference(loaded.Trace(), copied.Trace()), "") << "adverts " << adverts;
        EXPECT_EQ(std::count(clicked.begin(), clicked.end(), "WatchButton") > 0, adverts)
            << "a continue taken exactly where the play watches its advert";
        rounds.push_back(a);
    }
    // rounds[0] was played without adverts and rounds[1] with them. Together with the forged and
    // the cut one, the loop below compares both ways of replaying on two accepted and two refused
    // recordings.
    Recording forged = rounds[1];
    *forged.score += 1;
    Recording cut = rounds[0];
    cut.frames.resize(cut.frames.size() / 2);
    rounds.push_back(forged);
    rounds.push_back(cut);
    for (const Recording& round : rounds) {
        RoundVerdict copied = verifier->Verify(round, round.seed);
        RoundVerdict loaded = verifier->VerifyLoaded(round, round.seed);
        EXPECT_EQ(copied.score, loaded.score) << loaded.refusal;
        EXPECT_EQ(copied.refusal, loaded.refusal);
    }
    // The loop would also be content if both ways refused the continued round with the same words,
    // so its acceptance is checked here.
    EXPECT_TRUE(verifier->Verify(rounds[1], rounds[1].seed).score) << "the continued round";
}

TEST_F(RoundCheck, ReplaysOnSeveralThreadsAtOnceGiveTheirScores) {
    // A server's replay threads share one version's parsed data and the game's types; each
    // replay must still be a game of its own.
    HeadlessGame game(Client(3));
    ASSERT_FALSE(game.Load());
    const Recording rounds[] = {Play(game, 11), Play(game, 12)};
    Recording forged = rounds[1];
    *forged.score += 1;
    // The threads only count, and the one expectation is made after they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Neighbouring threads start on different rounds: thread 0 takes 0, 1, 0 and
                // thread 1 takes 1, 0, 1, so different replays overlap on the one verifier.
                const Recording& round = rounds[(t + i) % 2];
                if (verifier->Verify(round, round.seed).score != round.score) ++wrong;
                if (verifier->Verify(forged, forged.seed).score) ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace td::test
