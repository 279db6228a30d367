// How the shipped game answers the player, through the shipped designer data: every tap and
// press shows at once and is gone again in time, nothing of it moves what taps land on, and
// no control promises what the platform cannot do.

#include "app/common/Headless.h"
#include "board/BoardBuilder.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/anim/Effects.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace td::test {
namespace {

using nlohmann::json;

// A loaded game with the shipped data and a fixed seed, plus the lookups the tests share. Time
// moves only when a test calls RunFor, Step or a helper that steps, so effects can be checked at a
// chosen frame.
struct Felt {
    HeadlessGame game;

    // The options are built in a lambda because the game member needs them in the initializer
    // list, before the body can load the data. Passing HasCollected as 1 starts as a player who
    // has collected before, which keeps the tap hint away.
    explicit Felt(std::map<std::string, std::int32_t> prefs = {},
                  RuntimePlatform platform = RuntimePlatform::Other)
        : game([&] {
              HeadlessGame::Options options;
              options.dataFolder = TILEDRIFT_ASSETS;
              options.seed = 3;
              options.platform = platform;
              options.preferences = std::move(prefs);
              return options;
          }()) {
        auto error = game.Load();
        EXPECT_FALSE(error) << *error;
    }
    Scene& GetScene() { return game.GetScene(); }
    double Now() { return GetScene().Time().time; }
    void RunFor(double seconds) { game.RunUntil(game.Clock() + seconds); }
    GameObject& Find(const std::string& path) {
        GameObject* o = GetScene().Find(path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
    float Alpha(const std::string& path) { return Find(path).GetComponent<UIGroup>()->alpha; }
    bool Shown(const std::string& path) { return Find(path).ActiveInHierarchy(); }
    json Board() { return game.Dump()["board"]; }
    MatchModeRectRectangle& Mode() { return *Find("Board").GetComponent<MatchModeRectRectangle>(); }

    // The menu takes no presses while it comes in, hence the 2 s before the click. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void ToRound() {
        RunFor(2);
        ASSERT_TRUE(game.Click("PlayButton"));
        RunFor(1.2);
        ASSERT_TRUE(Mode().IsStarted());
    }
    /// A board point whose group is collectable (three or more) or not, with no power-up in
    /// it, once the board stands still.
    BoardPoint FindGroup(bool collectable) {
        // Twenty tries with 1.5 s between them give the board at least 30 s of game time to offer
        // a fitting group.
        for (int attempt = 0; attempt < 20; ++attempt) {
            while (Mode().AnyTileMoving())
                game.Step();
            const auto& grid = Mode().matchGrid;
            for (BoardPoint p : grid.Points()) {
                if (grid.Get(p)->Type == CellType::POWERUP) continue;
                std::vector<BoardPoint> group{p};
                bool powerUp = false;
                // A flood fill in which the vector is both the result and the queue. It grows
                // while being walked, so the loop goes by index and rereads the size.
                for (std::size_t i = 0; i < group.size(); ++i)
                    for (BoardPoint n : grid.NeighboursOf(group[i])) {
                        // A power-up beside the group is noted but not joined. Such a group is
                        // rejected, since collecting it would set off the power-up and mix its
                        // effects with those under test.
                        if (grid.Get(n)->Type == CellType::POWERUP) powerUp = true;
                        if (grid.Get(n)->Type != grid.Get(p)->Type) continue;
                        if (std::find(group.begin(), group.end(), n) == group.end())
                            group.push_back(n);
                    }
                // Three connected tiles are enough to collect. A pair gives false here, so it is
                // returned only when a miss is wanted.
                if (!powerUp && (group.size() >= 3) == collectable) return p;
            }
            RunFor(1.5);
        }
        ADD_FAILURE() << "no group found";
        return {0, 0};
    }
    // Uses the same "tap" command as a script and then runs one frame, so checks right after a Tap
    // see the frame that answered it.
    void Tap(BoardPoint p) {
        ScriptStep step{0, "tap", {std::to_string(p.x), std::to_string(p.y)}};
        auto error = game.Commands().at("tap")(game, step);
        ASSERT_FALSE(error) << *error;
        game.Step();
    }
    /// Where a board point shows on the screen canvas.
    Vec2 CanvasPointOf(BoardPoint p) {
        // Goes from grid point to board position by the builder's map, then to the world, then to
        // the Screen canvas. The result can be compared with RootPoint.
        auto* builder = Find("Board").GetComponent<BoardBuilder>();
        Vec3 world = Find("Board").TransformPoint(builder->Map().ToPosition(p));
        Vec3 c = CanvasPointOfWorld(GetScene(), *Find("Screen").GetComponent<Canvas>(), world);
        return {c.x, c.y};
    }
    Vec2 RootPoint(const std::string& path) {
        Vec3 p = RootPointOf(Find(path));
        return {p.x, p.y};
    }
    /// Runs until the scene has nothing left to do; how long that took.
    double ToRest(double most) {
        double start = Now();
        while (GetScene().IdleFrames(1.0f / 30, 1) == 0 && Now() - start < most)
            game.Step();
        return Now() - start;
    }
};

const char* kScorePop = "Screen/Effects/ScorePop";
const char* kMissPop = "Screen/Effects/MissPop";
const char* kHint = "Screen/Effects/TapHint";

TEST(GameFeel, ACollectBurstsItsTilesAndItsPointsRiseFromTheTappedTileAndAreGoneInASecond) {
    Felt f({{"HasCollected", 1}});
    f.ToRound();
    BoardPoint tapped = f.FindGroup(true);
    Vec3 boardBefore = f.Find("Board").TransformPoint({});
    f.Tap(tapped);

    EXPECT_EQ(f.Alpha(kScorePop), 1.0f) << "in the frame of the tap";
    // The round has just begun at zero, so the total score after one tap is what that tap earned.
    std::string points = "+" + std::to_string(f.game.Dump()["round"]["score"].get<int>());
    EXPECT_EQ(f.Find(kScorePop).GetComponent<UIText>()->text, points);
    Vec2 start = f.CanvasPointOf(tapped), at = f.RootPoint(kScorePop);
    EXPECT_NEAR(at.x, start.x, 1);
    // The looser bound in height leaves room for the rise of the text; sideways it must match the
    // tile.
    EXPECT_NEAR(at.y, start.y, 30) << "it starts on the tapped tile";
    auto* burst = f.Find("Screen/Effects/CollectBurst").GetComponent<Burst>();
    // FindGroup promises at least three tiles, and each must throw `count` pieces.
    EXPECT_GE(burst->Flying(), 3 * burst->count) << "every collected tile bursts";

    f.RunFor(1);
    EXPECT_EQ(f.Alpha(kScorePop), 0.0f);
    EXPECT_EQ(burst->Flying(), 0);
    // Compared exactly: an effect that left the board even slightly displaced would shift where
    // later taps land.
    EXPECT_EQ(f.Find("Board").TransformPoint({}), boardBefore) << "taps land where they did";
}

TEST(GameFeel, AMissFlashesTheTileShowsTheLostSecondsByThePulsingBarAndAllOfItEnds) {
    Felt f({{"HasCollected", 1}});
    f.ToRound();
    BoardPoint missed = f.FindGroup(false);
    f.Tap(missed);

    auto* flash = f.Find("Screen/Effects/MissFlash").GetComponent<UIImage>();
    EXPECT_GT(flash->color.a, 0.5f);
    Vec2 flashAt = f.RootPoint("Screen/Effects/MissFlash"), tile = f.CanvasPointOf(missed);
    EXPECT_NEAR(flashAt.x, tile.x, 1);
    EXPECT_NEAR(flashAt.y, tile.y, 1);
    EXPECT_EQ(f.Find(kMissPop).GetComponent<UIText>()->text, "-3 s");
    EXPECT_EQ(f.Alpha(kMissPop), 1.0f);
    GameObject& bar = f.Find("Screen/BottomBlue/TimerBar");
    // The bar's pulse is checked one frame after the flash and the text.
    f.game.Step();
    EXPECT_GT(bar.localScale.y, 1.0f) << "the bar pulses";

    f.RunFor(1);
    EXPECT_EQ(flash->color.a, 0.0f);
    EXPECT_EQ(f.Alpha(kMissPop), 0.0f);
    // The scale must come back to exactly 1, or misses in a row would leave the bar a little
    // larger each time.
    EXPECT_EQ(bar.localScale, (Vec3{1, 1, 1}));
}

TEST(GameFeel, ATapTheBoardIgnoresShowsAPressMarkAndCostsNothing) {
    // While tiles slide, and on a tile still growing back after a collect.
    for (bool sliding : {true, false}) {
        SCOPED_TRACE(sliding ? "sliding" : "growing back");
        Felt f({{"HasCollected", 1}});
        f.ToRound();
        BoardPoint tapped = f.FindGroup(true);
        if (sliding) {
            // No tap is needed here: the round sets tiles sliding by itself, and the loop stops at
            // the first frame in which one moves.
            while (!f.Mode().AnyTileMoving())
                f.game.Step();
        } else {
            f.Tap(tapped);
            f.RunFor(0.1);
            // Guards the case itself: if the tile had finished growing, the second tap would be an
            // ordinary one and the checks below would say nothing.
            ASSERT_GT(f.Mode().matchGrid.Get(tapped)->growing, 0);
        }
        json before = f.game.Dump()["round"];
        // Drops the sounds of the first collect, so the loop below hears only the ignored tap.
        f.game.Audio().Clear();
        f.Tap(tapped);
        json after = f.game.Dump()["round"];

        auto* mark = f.Find("Screen/Effects/PressMark").GetComponent<UIImage>();
        EXPECT_GT(mark->color.a, 0.3f) << "the tap was seen";
        Vec2 markAt = f.RootPoint("Screen/Effects/PressMark"), tile = f.CanvasPointOf(tapped);
        // The cell's resting place is the reference, and a sliding tile may be away from it, so
        // the mark gets 60 units of room then and 1 otherwise.
        EXPECT_NEAR(markAt.x, tile.x, sliding ? 60 : 1);
        EXPECT_NEAR(markAt.y, tile.y, sliding ? 60 : 1);
        EXPECT_EQ(f.Find("Screen/Effects/MissFlash").GetComponent<UIImage>()->color.a, 0.0f);
        EXPECT_EQ(after["score"], before["score"]);
        // The clock runs on during the frame of the tap, so a small loss is expected. A miss would
        // take 3 s, far beyond this 0.1.
        EXPECT_GT(after["remainingTime"].get<double>(), before["remainingTime"].get<double>() - 0.1)
            << "no time lost";
        for (const std::string& sound : f.game.Audio().Played())
            EXPECT_NE(sound, "Effects/match_negative");
        f.RunFor(0.5);
        EXPECT_EQ(mark->color.a, 0.0f) << "and it is gone";
    }
}

TEST(GameFeel, ATimeTileShowsItsSecondsFlyingToTheBar) {
    Felt f({{"HasCollected", 1}});
    f.ToRound();
    // The board decides where power-ups come; put one next to a collectable group.
    BoardPoint p = f.FindGroup(true);
    // The cell is turned into a power-up in place, after FindGroup has chosen a group with none
    // beside it, so this is the only one next to the tapped tile.
    BoardPoint neighbour = *f.Mode().matchGrid.NeighboursOf(p).begin();
    MatchCell* power = f.Mode().matchGrid.Get(neighbour);
    power->Type = CellType::POWERUP;
    power->Trigger = f.game.App().Data().Event("TimeBonus");
    f.Tap(p);
    GameObject& pop = f.Find("Screen/Effects/TimeBonusPop");
    EXPECT_EQ(pop.GetComponent<UIText>()->text, "+10 s");
    Vec2 start = f.RootPoint("Screen/Effects/TimeBonusPop"), from = f.CanvasPointOf(neighbour);
    EXPECT_NEAR(start.x, from.x, 1) << "from the time tile";
    // Late in the flight, but before the text is gone: 0.2 s later its alpha must be zero.
    f.RunFor(0.85);
    Vec2 end = f.RootPoint("Screen/Effects/TimeBonusPop");
    Vec2 bar = f.RootPoint("Screen/BottomBlue/TimerBar");
    EXPECT_LT(std::hypot(end.x - bar.x, end.y - bar.y), 40) << "to the bar";
    f.RunFor(0.2);
    EXPECT_EQ(pop.GetComponent<UIGroup>()->alpha, 0.0f);
}

TEST(GameFeel, EveryControlPunchesWhenItTakesAPressAndNoneWhenItCannotAct) {
    Felt f;
    // A refused press must leave no trace, so both the result of Click and the scale one frame
    // later are checked.
    f.RunFor(0.3); // the menu is still on its way in: its controls take nothing
    GameObject& play = f.Find("Screen/MenuCanvas/BottomMenu/PlayButton");
    EXPECT_FALSE(f.game.Click("MusicButton"));
    f.game.Step();
    EXPECT_EQ(f.Find("Screen/MenuCanvas/BottomMenu/MusicButton").localScale, (Vec3{1, 1, 1}));

    f.RunFor(2);
    // MusicButton comes first and last, so one control has to answer a second press as fully as
    // the first.
    for (const char* name : {"MusicButton", "LeaderboardUnavailable", "SocialButton", "StoreButton",
                             "RateButton", "MusicButton"}) {
        SCOPED_TRACE(name);
        GameObject& control = f.Find(std::string("Screen/MenuCanvas/BottomMenu/") + name);
        ASSERT_TRUE(f.game.Click(name));
        EXPECT_GT(control.localScale.x, 1.0f) << "at once, for the frame of the press";
        EXPECT_EQ(f.game.Audio().Played().back(), "Effects/swoosh_interface & icons");
        // Lets the punch finish, so the next control is pressed with this one back at rest.
        f.RunFor(0.3);
        EXPECT_EQ(control.localScale, (Vec3{1, 1, 1}));
    }
    ASSERT_TRUE(f.game.Click("PlayButton"));
    EXPECT_GT(play.localScale.x, 1.0f);
    // Play is taken once only; a second press must not start anything while the menu leaves.
    EXPECT_FALSE(f.game.Click("PlayButton")) << "the menu is going: a second press is not taken";
    f.RunFor(0.3);
    EXPECT_EQ(play.localScale, (Vec3{1, 1, 1}));
}

TEST(GameFeel, AFirstTimePlayerIsShownHowToPlayUntilTheFirstCollectAndNeverAgain) {
    Felt f;
    f.ToRound();
    f.RunFor(0.4);
    EXPECT_EQ(f.Alpha(kHint), 1.0f);
    // Long enough for the whole round to run out, after which the popup offers DeclineButton.
    f.RunFor(32); // the round runs out without a collect; the popup's "Back to menu"
    ASSERT_TRUE(f.game.Click("DeclineButton"));
    f.RunFor(1.5);
    EXPECT_FALSE(f.Shown(kHint)) << "not over the menu";
    // Seeing the hint is not enough to store the preference; only a collect does that, which is
    // why the next round shows it again.
    EXPECT_EQ(f.game.Prefs().GetInt("HasCollected"), 0);
    f.ToRound();
    f.RunFor(0.4);
    EXPECT_EQ(f.Alpha(kHint), 1.0f) << "the next round shows it again";
    f.Tap(f.FindGroup(false));
    EXPECT_EQ(f.Alpha(kHint), 1.0f) << "a miss teaches nothing";
    f.Tap(f.FindGroup(true));
    f.RunFor(0.4);
    EXPECT_EQ(f.Alpha(kHint), 0.0f);
    EXPECT_EQ(f.game.Prefs().GetInt("HasCollected"), 1);

    // A second game that starts with the stored preference stands in for a later launch.
    Felt returning({{"HasCollected", 1}});
    returning.ToRound();
    returning.RunFor(0.4);
    EXPECT_EQ(returning.Alpha(kHint), 0.0f);
}

TEST(GameFeel, WithoutAGamesServiceTheLeaderboardSaysWhyAndOnAPhoneItIsThere) {
    // Two objects share the leaderboard's place on the menu and exactly one may show. The default
    // platform gets the one that explains itself, the phones get the working button.
    Felt desktop;
    desktop.RunFor(2.5);
    EXPECT_FALSE(desktop.Shown("Screen/MenuCanvas/BottomMenu/LeaderboardButton"));
    EXPECT_TRUE(desktop.Shown("Screen/MenuCanvas/BottomMenu/LeaderboardUnavailable"));
    ASSERT_TRUE(desktop.game.Click("LeaderboardUnavailable"));
    EXPECT_EQ(desktop.Alpha("Screen/MenuCanvas/BottomMenu/NoLeaderboardNotice"), 1.0f);
    desktop.RunFor(3);
    EXPECT_EQ(desktop.Alpha("Screen/MenuCanvas/BottomMenu/NoLeaderboardNotice"), 0.0f);

    for (RuntimePlatform phone : {RuntimePlatform::Android, RuntimePlatform::IPhone}) {
        Felt f({}, phone);
        f.RunFor(2.5);
        EXPECT_TRUE(f.Shown("Screen/MenuCanvas/BottomMenu/LeaderboardButton"));
        EXPECT_FALSE(f.Shown("Screen/MenuCanvas/BottomMenu/LeaderboardUnavailable"));
    }
}

TEST(GameFeel, ALinkThatCannotOpenSaysSoOnTheMenu) {
    Felt f;
    f.game.Urls().opens = false;
    f.RunFor(2.5);
    const char* notice = "Screen/MenuCanvas/BottomMenu/LinkNotice";
    for (const char* link : {"SocialButton", "StoreButton", "RateButton"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(f.game.Click(link));
        EXPECT_EQ(f.Alpha(notice), 1.0f);
        EXPECT_EQ(f.Find(notice).GetComponent<UIText>()->text, "This page cannot be opened here");
        // The notice has to be gone before the next link is pressed, or its alpha of 1 could be
        // left over from this one.
        f.RunFor(3);
        EXPECT_EQ(f.Alpha(notice), 0.0f);
    }
    f.game.Urls().opens = true;
    ASSERT_TRUE(f.game.Click("SocialButton"));
    EXPECT_EQ(f.Alpha(notice), 0.0f) << "an opened page says nothing";
    // The system's opener took the link, and then gave up.
    f.game.Urls().FailOpened();
    EXPECT_EQ(f.Alpha(notice), 1.0f);
    // One notice at a time: they share their place.
    ASSERT_TRUE(f.game.Click("LeaderboardUnavailable"));
    EXPECT_EQ(f.Alpha(notice), 0.0f);
    EXPECT_EQ(f.Alpha("Screen/MenuCanvas/BottomMenu/NoLeaderboardNotice"), 1.0f);
    // The same exclusion the other way round: a late link failure must push out the leaderboard
    // notice.
    ASSERT_TRUE(f.game.Click("StoreButton"));
    f.game.Urls().FailOpened();
    EXPECT_EQ(f.Alpha("Screen/MenuCanvas/BottomMenu/NoLeaderboardNotice"), 0.0f);
}

} // namespace
} // namespace td::test
