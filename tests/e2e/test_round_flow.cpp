// Whole rounds played from the shipped designer data through the headless game: the player's
// presses land on the laid-out controls, and the trace tells what was heard, raised and stored.

#include "app/common/Headless.h"

#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using json = nlohmann::json;

// One frame at the game's 30 frames a second. Events fall on frames, so this is the usual
// tolerance when the tests compare times.
constexpr double kStep = 1.0 / 30;

// A headless game that plays whole rounds and is questioned in two ways: the dump gives the state
// as it is now, the trace gives everything heard, raised and stored since start-up. Times from Now
// and from the trace's t are compared with each other directly, so a test notes Now, acts, and
// then looks for the line that should follow. Press and Tap each run one frame, which counts in
// the times measured around them.
struct Played {
    HeadlessGame game;

    explicit Played(std::map<std::string, std::int32_t> prefs = {}, bool testAds = false)
        : game([&] {
              HeadlessGame::Options options;
              options.dataFolder = TILEDRIFT_ASSETS;
              options.preferences = std::move(prefs);
              options.testAds = testAds;
              return options;
          }()) {
        auto error = game.Load();
        EXPECT_FALSE(error) << *error;
    }

    double Now() { return game.GetScene().Time().time; }
    json Round() { return game.Dump()["round"]; }
    void RunFor(double seconds) { game.RunUntil(Now() + seconds); }
    void RunUntil(const std::function<bool()>& done, double limit = 60) {
        // The condition is tested before each step, so nothing runs when it already holds.
        // FindGroup relies on this to return in the same frame on a board that stands still.
        for (double end = Now() + limit; !done() && Now() < end;)
            game.Step();
        ASSERT_TRUE(done()) << "still waiting at " << Now();
    }

    /// Presses the centre of a control, as a finger would; handled in the next frame.
    void Press(const std::string& name) {
        GameObject* control =
            game.GetScene().FindFirst([&](const GameObject& o) { return o.Name() == name; });
        ASSERT_TRUE(control) << name;
        auto* rect = control->GetComponent<UIRect>();
        Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
        Vec3 canvas = control->TransformPoint({centre.x, centre.y, 0});
        // From canvas space, centred with y up, to pointer space, which starts at the top left
        // with y down: a control centred at canvas (100, -400) is pressed at (640, 1360).
        game.Press({canvas.x + 540, 960 - canvas.y});
        game.Step();
    }

    // The board's own dump, with its tiles and whether they move. The board entry inside Round is
    // a different one and tells only started and paused.
    json Board() { return game.Dump()["board"]; }
    /// A tile of a same-coloured group that no power-up touches: of three or more tiles
    /// (collected when tapped) or of fewer (a miss). Waits for the board to stand still.
    std::pair<int, int> FindGroup(bool collectable) {
        // Up to twenty looks at the board, 1.5 seconds apart. Game time runs on meanwhile, so a
        // caller that compares clock readings must take the first one after this returns.
        for (int attempt = 0; attempt < 20; ++attempt) {
            RunUntil([&] { return Board()["moving"] == false; });
            json types = Board()["types"];
            int height = int(types.size()), width = int(types[0].size());
            std::vector<bool> seen(std::size_t(width * height));
            // The dump lists the types row by row, so y comes first in the index.
            auto at = [&](int x, int y) { return types[y][x].get<std::string>(); };
            for (int y0 = 0; y0 < height; ++y0)
                for (int x0 = 0; x0 < width; ++x0) {
                    if (seen[y0 * width + x0] || at(x0, y0) == "POWERUP") continue;
                    // The group is also the queue of the flood fill: tiles are appended while the
                    // loop walks over it. That is why it goes by index and copies each point, as
                    // push_back may move the elements.
                    std::vector<std::pair<int, int>> group{{x0, y0}};
                    seen[y0 * width + x0] = true;
                    bool touchesPowerUp = false;
                    for (std::size_t i = 0; i < group.size(); ++i) {
                        auto [x, y] = group[i];
                        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                            int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                            // Looked at before the colour test, which would skip the power-up as a
                            // different type and leave the contact unnoticed.
                            if (at(nx, ny) == "POWERUP") touchesPowerUp = true;
                            if (at(nx, ny) != at(x0, y0) || seen[ny * width + nx]) continue;
                            // Marked when queued, not when visited; otherwise a tile with two
                            // neighbours in the group could be added twice, and a pair could pass
                            // for a group of three.
                            seen[ny * width + nx] = true;
                            group.push_back({nx, ny});
                        }
                    }
                    // The size test has to agree with the wish: two tiles give false, which
                    // matches collectable = false, while three tiles match only collectable =
                    // true. The whole group is walked before this, so a power-up next to its last
                    // tile still rules it out.
                    if (!touchesPowerUp && (group.size() >= 3) == collectable) return {x0, y0};
                }
            RunFor(1.5); // the next grid change brings other groups
        }
        ADD_FAILURE() << "no " << (collectable ? "collectable" : "small") << " group";
        // The failure is recorded but does not stop the test, so some point has to be returned.
        return {0, 0};
    }
    /// Taps a board point the real way (pointer, camera, board map) in the next frame.
    void Tap(std::pair<int, int> point) {
        ScriptStep step{0, "tap", {std::to_string(point.first), std::to_string(point.second)}};
        auto error = game.Commands().at("tap")(game, step);
        ASSERT_FALSE(error) << *error;
        game.Step();
    }

    std::vector<json> Trace() const {
        std::vector<json> out;
        for (auto& line : game.Trace())
            out.push_back(json::parse(line));
        return out;
    }
    /// Time of the first trace line at or after from that matches.
    std::optional<double> When(const std::function<bool(const json&)>& match, double from = 0) {
        for (auto& line : Trace())
            if (line["t"].get<double>() >= from - 1e-9 && match(line)) return line["t"];
        return std::nullopt;
    }
    std::optional<double> WhenRaised(const std::string& event, double from = 0) {
        return When([&](const json& l) { return l.value("event", "") == event; }, from);
    }
    std::optional<double> WhenHeard(const std::string& variation, double from = 0) {
        return When([&](const json& l) { return l.value("variation", "") == variation; }, from);
    }
    // Collects from the whole trace, over all rounds played so far; tests with a second round look
    // at the last element or expect a higher count.
    std::vector<json> Raised(const std::string& event) {
        std::vector<json> out;
        for (auto& line : Trace())
            if (line.value("event", "") == event) out.push_back(line);
        return out;
    }
    /// Plays from start-up to the first frame in which the menu takes presses.
    void ToMenu() {
        RunUntil([&] { return Round()["menuInteractable"] == true; });
    }
    /// Presses play; returns the time of StartGame.
    double Play() {
        Press("PlayButton");
        double pressed = Now();
        EXPECT_EQ(Round()["menuInteractable"], false);
        // StartGame is due one second after the press. The extra half frame makes sure that the
        // frame at that second has run, without depending on how the sum of the steps rounds.
        RunFor(1.0 + kStep / 2);
        auto started = WhenRaised("StartGame", pressed);
        EXPECT_TRUE(started);
        EXPECT_NEAR(started.value_or(0) - pressed, 1.0, 1e-4);
        return started.value_or(0);
    }
    /// Runs the clock out; returns the time of TimeOver.
    double ToTimeOut() {
        // Taken before the clock runs out, so that the time-out of an earlier round is not found
        // instead. A clock that stops without raising TimeOver gives -1.
        double from = Now();
        RunUntil([&] { return Round()["clockRunning"] == false; });
        return WhenRaised("TimeOver", from).value_or(-1);
    }
};

TEST(RoundFlow, StartUpShowsTheMenuAndLetsThePlayerInOnlyWhenItIsIn) {
    Played p;
    EXPECT_EQ(p.game.App().services.targetFrameRate, 30); // before the first frame
    p.game.Step();
    EXPECT_EQ(p.game.CrashReporting().checks, 1);
    EXPECT_EQ(p.game.CrashReporting().instancesObtained, 1);
    auto trace = p.Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0]["sound"], "music");
    EXPECT_EQ(trace[0]["variation"], "loop");
    double started = p.Now();

    p.RunFor(1.5);
    // At 1.5 seconds the menu is still on its way in, so the click is refused; it is let in at
    // about 1.65.
    EXPECT_FALSE(p.game.Click("PlayButton"));
    p.ToMenu();
    EXPECT_NEAR(p.Now() - started, 1.65, kStep);
    EXPECT_NEAR(p.WhenHeard("swoosh_blue bar_closed").value_or(0) - started, 0.5, kStep);
    json round = p.Round();
    EXPECT_FLOAT_EQ(round["cameraSize"].get<float>(), 3.2f);
    EXPECT_EQ(round["menuAlpha"], 1.0);
    EXPECT_EQ(round["lastScoreLabel"], "");
    EXPECT_EQ(round["clockRunning"], false);
    // The event belongs to the return from a round and is not raised when the menu first appears.
    EXPECT_TRUE(p.Raised("MainMenuShown").empty());
}

TEST(RoundFlow, ARoundPlaysToTheMenuWhereANewBestIsStoredBeforeItIsCelebrated) {
    // A stored best of 1 is beaten by a single collected group, whichever one the board offers.
    Played p({{"HighScore", 1}});
    p.ToMenu();
    EXPECT_EQ(p.Round()["bestLabel"], "1");
    double started = p.Play();
    json round = p.Round();
    EXPECT_EQ(round["clockRunning"], true);
    EXPECT_FLOAT_EQ(round["cameraSize"].get<float>(), 9.6f);
    EXPECT_EQ(round["menuAlpha"], 0.0);
    // The extra parentheses are for the preprocessor, which would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(round["board"], (json{{"started", true}, {"paused", false}}));

    // Two groups collected, one miss.
    for (int group = 0; group < 2; ++group) {
        std::size_t before = p.Raised("AddScore").size();
        p.Tap(p.FindGroup(true));
        EXPECT_EQ(p.Raised("AddScore").size(), before + 1);
        p.RunFor(0.3);
    }
    std::int32_t points = 0;
    for (auto& line : p.Raised("AddScore"))
        points += line["payload"]["sentInt"].get<std::int32_t>();
    // FindGroup gives groups of at least three tiles, so two of them bring six points or more.
    EXPECT_GE(points, 6);
    EXPECT_EQ(p.Round()["score"], points);
    EXPECT_EQ(p.Round()["scoreLabel"], std::to_string(points));
    EXPECT_TRUE(p.When([](const json& l) { return l.value("sound", "") == "match"; }, started));
    auto small = p.FindGroup(false);
    // Read after the group was found, as the search may let time pass. From here only the tap's
    // own frame runs.
    float before = p.Round()["remainingTime"];
    p.Tap(small);
    EXPECT_EQ(p.Raised("Missclick").size(), 1u);
    // The miss takes 3 seconds and the tap runs one frame: from 20 seconds the clock would go to
    // 20 - 3 - 0.033, about 16.97.
    EXPECT_NEAR(p.Round()["remainingTime"].get<float>(), before - 3 - kStep, 1e-3);
    EXPECT_TRUE(p.WhenHeard("match_negative", started));

    double timeOut = p.ToTimeOut();
    // The round has 30 seconds, and the one miss above took 3 of them, so the time-out comes 27
    // seconds after the start.
    EXPECT_NEAR(timeOut - started, 30 - 3, 0.05);
    round = p.Round();
    EXPECT_EQ(round["popup"]["state"], "sliding in");
    EXPECT_EQ(round["canWatch"], false);
    EXPECT_EQ(round["board"]["paused"], true);

    p.Press("DeclineButton"); // still sliding in: ignored
    EXPECT_EQ(p.Round()["popup"]["state"], "sliding in");
    p.RunFor(0.5);
    EXPECT_EQ(p.Round()["popup"]["state"], "shown");
    // No adverts on this platform: no watch control that could only fail.
    auto* watch = p.game.GetScene().Find("Screen/Popup/PopupPanel/WatchButton");
    // The object has to exist for the next check to mean something: the control is there but
    // switched off.
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->ActiveInHierarchy());
    p.Press("DeclineButton");
    double declined = p.Now();
    EXPECT_EQ(p.Round()["popup"]["state"], "sliding out");
    p.RunFor(0.6);
    EXPECT_EQ(p.Round()["popup"]["state"], "hidden");
    auto lose = p.WhenHeard("lose", declined);
    ASSERT_TRUE(lose);
    // The lose sound waits for the popup to slide out, which takes half a second from the decline.
    EXPECT_NEAR(*lose - declined, 0.5, kStep);

    p.RunFor(0.3);
    auto gameOvers = p.Raised("GameOver");
    ASSERT_EQ(gameOvers.size(), 1u);
    EXPECT_NEAR(gameOvers[0]["t"].get<double>() - *lose, 0.25, kStep);
    // The event carries the round's points although the score itself is back at 0 by the time it
    // is read below.
    EXPECT_EQ(gameOvers[0]["payload"]["sentInt"], points);
    EXPECT_EQ(p.Round()["score"], 0);
    EXPECT_EQ(p.Round()["scoreLabel"], "0");
    EXPECT_EQ(p.Round()["board"], (json{{"started", false}, {"paused", false}}));

    // The menu comes back, counts the score up, and stores the new best before celebrating.
    p.RunFor(1.2);
    auto shown = p.Raised("MainMenuShown");
    ASSERT_EQ(shown.size(), 1u);
    double menuBack = shown[0]["t"];
    EXPECT_NEAR(menuBack - gameOvers[0]["t"].get<double>(), 1.15, kStep);
    EXPECT_EQ(shown[0]["payload"]["sentBool"], true);
    EXPECT_EQ(shown[0]["payload"]["sentInt"], points);
    auto stored = p.When([](const json& l) { return l.value("pref", "") == "HighScore"; });
    ASSERT_TRUE(stored);
    // The best is written in the same frame in which the menu is back, about half a second before
    // the star. The label still shows the old best at that point, so a player who leaves during
    // the celebration loses nothing.
    EXPECT_DOUBLE_EQ(*stored, menuBack);
    EXPECT_EQ(p.Round()["bestLabel"], "1");

    p.RunFor(0.6);
    auto star = p.WhenHeard("highscore star", menuBack);
    auto saved = p.WhenRaised("saveHighscore", menuBack);
    ASSERT_TRUE(star && saved);
    EXPECT_NEAR(*star - menuBack, 0.5, kStep);
    EXPECT_GE(*saved, *star);
    round = p.Round();
    EXPECT_EQ(round["lastScoreLabel"], std::to_string(points));
    EXPECT_EQ(round["bestLabel"], std::to_string(points));
    EXPECT_EQ(round["star"], true);
    EXPECT_EQ(round["menuInteractable"], true);
    EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), points);
}

TEST(RoundFlow, TheNextRoundOffersTheContinueAgainAndAWatchedVideoResumesIt) {
    Played p({}, true);
    p.ToMenu();
    p.Play();
    p.ToTimeOut();
    p.RunFor(0.6);
    p.Press("DeclineButton");
    p.RunFor(2.5); // lose, GameOver, the menu back
    ASSERT_EQ(p.Raised("MainMenuShown").size(), 1u);
    ASSERT_EQ(p.Round()["menuInteractable"], true);
    EXPECT_EQ(p.Round()["lastScoreLabel"], "0"); // no points: not a new best
    // A round without points must not even create the entry, let alone store a 0.
    EXPECT_FALSE(p.game.Prefs().HasKey("HighScore"));

    double started = p.Play();
    EXPECT_EQ(p.Round()["canWatch"], true);
    EXPECT_EQ(p.Round()["star"], false);
    p.Tap(p.FindGroup(true));
    std::int32_t points = p.Raised("AddScore").back()["payload"]["sentInt"];
    double timeOut = p.ToTimeOut();
    p.RunFor(0.6);
    ASSERT_EQ(p.Round()["popup"]["state"], "shown");

    // The clock stands while the popup is up, so this is what the round had left when it ran out
    // and the base for the 11 seconds added below.
    float left = p.Round()["remainingTime"];
    p.Press("WatchButton"); // the test advert plays for 2 s; VideoSuccess comes 0.5 s later
    double asked = p.Now();
    p.RunUntil([&] { return !p.Raised("VideoSuccess").empty(); });
    double watched = p.Now();
    // Two seconds of advert and half a second until the reward. Two frames are allowed, as both
    // waits can end up to a frame late.
    EXPECT_NEAR(watched - asked, 2.5, 2 * kStep);
    auto muted = p.When([](const json& l) { return l.value("mute", "") == "Music"; }, asked);
    auto unmuted = p.When([](const json& l) { return l.value("unmute", "") == "Music"; }, asked);
    ASSERT_TRUE(muted && unmuted);
    EXPECT_LT(*muted, *unmuted);
    EXPECT_FLOAT_EQ(p.Round()["remainingTime"].get<float>(), left + 11);
    EXPECT_EQ(p.Round()["popup"]["state"], "sliding out");
    p.RunFor(0.4);
    // The time has been added already, but the clock waits until the popup is gone: still at 0.4
    // seconds, running at 0.6, with the slide ending at 0.5.
    EXPECT_EQ(p.Round()["clockRunning"], false);
    p.RunFor(0.2);
    json round = p.Round();
    EXPECT_EQ(round["popup"]["state"], "hidden");
    EXPECT_EQ(round["clockRunning"], true);
    EXPECT_EQ(round["board"], (json{{"started", true}, {"paused", false}}));
    EXPECT_LT(round["remainingTime"].get<float>(), left + 11);

    // The continue is spent: the next time-out ends the round without the popup.
    double secondTimeOut = p.ToTimeOut();
    // Half a second of sliding, then all the time on the clock: with nothing left at the first
    // time-out that is 11.5 seconds after the reward.
    EXPECT_NEAR(secondTimeOut - watched, 0.5 + left + 11, 0.1);
    EXPECT_EQ(p.Round()["popup"]["state"], "hidden");
    auto lose = p.WhenHeard("lose", secondTimeOut);
    ASSERT_TRUE(lose);
    // There is no popup to slide out this time, so the sound comes in the frame of the time-out
    // itself.
    EXPECT_NEAR(*lose, secondTimeOut, 1e-9);
    p.RunFor(0.3);
    auto gameOvers = p.Raised("GameOver");
    // The trace still holds the end of the first, declined round; the second entry belongs to this
    // one.
    ASSERT_EQ(gameOvers.size(), 2u);
    EXPECT_EQ(gameOvers[1]["payload"]["sentInt"], points);
    EXPECT_GT(gameOvers[1]["t"].get<double>(), timeOut);
    p.RunFor(2);
    EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), points);
    EXPECT_EQ(p.Round()["bestLabel"], std::to_string(points));
    EXPECT_GT(started, 0);
}

/// The round and the screen after the offer was declined: one ending, the clock still.
void ExpectOneEnding(Played& p) {
    // The counts run over the whole trace, so this fits only a game in which a single round was
    // played.
    EXPECT_EQ(p.Raised("TimeOver").size(), 1u);
    EXPECT_EQ(p.Raised("GameOver").size(), 1u);
    EXPECT_EQ(p.Raised("MainMenuShown").size(), 1u);
    int loses = 0;
    for (auto& line : p.Trace())
        loses += line.value("variation", "") == "lose";
    EXPECT_EQ(loses, 1);
    EXPECT_EQ(p.Round()["clockRunning"], false);
    EXPECT_EQ(p.Round()["board"]["started"], false);
}

TEST(RoundFlow, ThePopupTakesOneChoice) {
    {
        SCOPED_TRACE("decline, then watch in the next frame");
        Played p({}, true);
        p.ToMenu();
        p.Play();
        p.ToTimeOut();
        p.RunFor(0.6);
        p.Press("DeclineButton");
        p.Press("WatchButton");
        // Far longer than an advert and its reward would need, so a watch that slipped through
        // after the decline would show in the trace.
        p.RunFor(8);
        EXPECT_FALSE(p.When([](const json& l) { return l.contains("testAdvert"); }));
        EXPECT_TRUE(p.Raised("VideoSuccess").empty());
        ExpectOneEnding(p);
    }
    {
        SCOPED_TRACE("watch to the end, then decline and watch again before the reward comes");
        Played p({}, true);
        p.ToMenu();
        p.Play();
        p.ToTimeOut();
        p.RunFor(0.6);
        float left = p.Round()["remainingTime"];
        p.Press("WatchButton");
        EXPECT_EQ(p.Round()["popup"]["state"], "waiting for the video");
        p.RunUntil([&] {
            return p.When([](const json& l) { return l.value("testAdvert", "") == "closed"; })
                .has_value();
        });
        // VideoSuccess is still 0.5 s away: the popup takes neither choice meanwhile.
        EXPECT_FALSE(p.game.Click("DeclineButton"));
        EXPECT_FALSE(p.game.Click("WatchButton"));
        p.Press("DeclineButton");
        p.Press("WatchButton");
        // Enough for the half second until the reward and the half second of sliding out, after
        // which the clock runs again.
        p.RunFor(1.2);
        ASSERT_EQ(p.Raised("VideoSuccess").size(), 1u);
        int adverts = 0;
        for (auto& line : p.Trace())
            adverts += line.value("testAdvert", "") == "showing";
        EXPECT_EQ(adverts, 1) << "no second advert";
        json round = p.Round();
        EXPECT_EQ(round["popup"]["state"], "hidden");
        EXPECT_EQ(round["clockRunning"], true);
        // Compared with 10 and not 11, because the clock has already been running for a moment
        // since the popup closed.
        EXPECT_GT(round["remainingTime"].get<float>(), left + 10) << "the video gave its time";
        EXPECT_TRUE(p.Raised("GameOver").empty());
    }
    {
        SCOPED_TRACE("an advert closed before its reward gives the choices back");
        Played p({}, true);
        p.ToMenu();
        p.Play();
        p.ToTimeOut();
        p.RunFor(0.6);
        p.Press("WatchButton");
        p.RunFor(0.5);
        EXPECT_FALSE(p.game.Click("DeclineButton"));
        p.game.TestAds()->CloseEarly();
        // The choices come back only after about half a second without a reward: at 0.3 seconds
        // they are still refused, at 0.6 the popup is shown again.
        p.RunFor(0.3);
        EXPECT_FALSE(p.game.Click("DeclineButton")) << "a reward may still follow the close";
        p.RunFor(0.3);
        EXPECT_EQ(p.Round()["popup"]["state"], "shown");
        p.Press("DeclineButton");
        p.RunFor(3);
        EXPECT_TRUE(p.Raised("VideoSuccess").empty());
        ExpectOneEnding(p);
    }
}

TEST(RoundFlow, LeavingTheGameBeforeTheScoreReachesTheMenuKeepsANewBest) {
    // The order matters: the steps below compare with >=, so a later moment goes through all the
    // stages before it. A new one has to be put in at its place in the round.
    enum class Moment { Playing, Offer, Ending, MenuComingBack, Menu };
    struct Case {
        const char* name;
        Moment moment;
        std::int32_t storedBest;
        bool kept; // the round's score is the best afterwards
    } cases[] = {
        {"at the continue offer", Moment::Offer, 0, true},
        {"at the offer, with a higher best stored", Moment::Offer, 1000, false},
        {"in the quarter second after lose", Moment::Ending, 0, true},
        {"while the menu comes back", Moment::MenuComingBack, 2, true},
        {"in mid-round: the round is not over", Moment::Playing, 0, false},
        {"on the menu, where nothing is on its way", Moment::Menu, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played p({{"HighScore", c.storedBest}});
        p.ToMenu();
        p.Play();
        p.Tap(p.FindGroup(true));
        std::int32_t points = p.Round()["score"];
        // More than 2, so that the round beats the highest of the stored values that it is meant
        // to replace.
        ASSERT_GT(points, 2);
        if (c.moment != Moment::Playing) {
            p.ToTimeOut();
            p.RunFor(0.6);
        }
        if (c.moment >= Moment::Ending) {
            p.Press("DeclineButton");
            p.RunUntil([&] { return p.Round()["popup"]["state"] == "hidden"; });
            ASSERT_TRUE(p.WhenHeard("lose"));
        }
        if (c.moment >= Moment::MenuComingBack) {
            p.RunUntil([&] { return !p.Raised("GameOver").empty(); });
            // The menu reports itself about 1.15 seconds after GameOver, so at 0.3 the score is
            // still on its way and the menu has not stored it.
            p.RunFor(0.3);
            ASSERT_TRUE(p.Raised("MainMenuShown").empty());
        }
        if (c.moment == Moment::Menu) {
            p.RunFor(3);
            ASSERT_EQ(p.game.Prefs().GetInt("HighScore"), points) << "the menu stored it";
            // With the old value put back, a second store on leaving would show as the round's
            // points instead of 0.
            p.game.Prefs().SetInt("HighScore", c.storedBest); // to see that leaving adds nothing
        }
        // Nothing may have been stored up to here; otherwise the check after Quit could pass
        // without Quit doing anything.
        ASSERT_EQ(p.game.Prefs().GetInt("HighScore"), c.storedBest);

        p.game.GetScene().Quit();
        EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), c.kept ? points : c.storedBest);
    }
}

TEST(RoundFlow, AfterAContinueTheBarIsCalmUntilTheCountdownAndTheEndTakesNoTaps) {
    Played p({}, true);
    p.ToMenu();
    p.Play();
    p.ToTimeOut();
    p.RunFor(0.6);
    auto* fill = p.game.GetScene().Find("Screen/BottomBlue/TimerBar/TimerFill");
    ASSERT_TRUE(fill);
    // Reads the image anew at each call, as the colour changes while the round goes on.
    auto color = [&] { return fill->GetComponent<UIImage>()->color; };
    const Color calm = Color32{58, 186, 236, 255}.ToColor(),
                red = Color32{255, 0, 0, 255}.ToColor();
    EXPECT_EQ(color(), red);
    p.Press("WatchButton");
    p.RunUntil([&] { return !p.Raised("VideoSuccess").empty(); });
    // The reward lifts the clock out of the countdown, so the red left from the time-out has to go
    // at once and return only at 5 seconds.
    EXPECT_EQ(color(), calm); // 11 s left
    p.RunUntil([&] { return p.Round()["remainingTime"].get<float>() <= 5; });
    EXPECT_EQ(color(), red);

    // The second time-out ends the round: a group tapped in the last 0.25 s scores nothing.
    p.RunUntil([&] { return p.Raised("TimeOver").size() == 2; });
    EXPECT_EQ(p.Round()["board"]["paused"], true);
    std::int32_t scoreAtEnd = p.Round()["score"];
    std::size_t scored = p.Raised("AddScore").size();
    // A board at rest lets FindGroup answer without running frames, so the tap falls within the
    // quarter second before GameOver.
    ASSERT_EQ(p.Board()["moving"], false);
    p.Tap(p.FindGroup(true));
    p.RunFor(0.5);
    EXPECT_EQ(p.Raised("AddScore").size(), scored);
    ASSERT_EQ(p.Raised("GameOver").size(), 1u);
    EXPECT_EQ(p.Raised("GameOver")[0]["payload"]["sentInt"], scoreAtEnd);
}

TEST(RoundFlow, TheMenuControlsReachTheirServices) {
    Played p;
    p.ToMenu();
    p.Press("MusicButton");
    // The stored value is 1 for muted and 0 for audible, so the first press mutes the bus and the
    // second brings it back.
    EXPECT_EQ(p.game.Prefs().GetInt("Music"), 1);
    EXPECT_TRUE(p.game.Audio().IsBusMuted("Music"));
    p.Press("MusicButton");
    EXPECT_EQ(p.game.Prefs().GetInt("Music"), 0);
    EXPECT_FALSE(p.game.Audio().IsBusMuted("Music"));

    p.Press("SocialButton");
    p.Press("StoreButton");
    p.Press("RateButton");
    auto& opened = p.game.Urls().opened;
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "https://www.facebook.com/PLACEHOLDER_PAGE_ID");
    // rfind with position 0 can match only at the start, which makes this a test for the prefix;
    // the rest of the address is left open.
    EXPECT_EQ(opened[1].rfind("https://apps.apple.com/developer/", 0), 0u);
    EXPECT_EQ(opened[2].rfind("https://apps.apple.com/app/", 0), 0u);
}

} // namespace
} // namespace td::test

namespace td::test {
namespace {

bool Shows(HeadlessGame& game, const std::string& name) {
    // A label is looked up by its path below the popup panel. Being active in the hierarchy means
    // that its parents count too: a label under a hidden button is not shown.
    auto* o = game.GetScene().Find("Screen/Popup/PopupPanel/" + name);
    return o && o->ActiveInHierarchy();
}

TEST(RoundFlow, WhereNoVideoCanBeShownThePopupSaysTheRoundIsOverWithTheScoreAndLeadsBack) {
    struct Case {
        bool testAds;
        bool offer;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.testAds ? "test adverts" : "the desktop without adverts");
        Played p({}, c.testAds);
        p.ToMenu();
        p.Play();
        // A score above 0 is needed here, so that the number in the popup cannot be mistaken for
        // an untouched label.
        p.Tap(p.FindGroup(true));
        p.ToTimeOut();
        p.RunFor(0.6);
        EXPECT_EQ(p.Round()["popup"]["state"], "shown");
        // The two lists are opposites: where a video can be shown the offer's objects are on and
        // the round-over ones off, and otherwise the reverse. The decline button serves both, with
        // a different label.
        for (const char* offered : {"PopupOffer", "WatchButton", "DeclineButton/DeclineLabel"})
            EXPECT_EQ(Shows(p.game, offered), c.offer) << offered;
        for (const char* over : {"RoundOver", "RoundScore", "DeclineButton/BackLabel"})
            EXPECT_EQ(Shows(p.game, over), !c.offer) << over;
        EXPECT_FALSE(Shows(p.game, "NoVideo"));
        if (!c.offer) {
            auto* score = p.game.GetScene().Find("Screen/Popup/PopupPanel/RoundScore");
            EXPECT_EQ(score->GetComponent<UIText>()->text, p.Round()["scoreLabel"]);
            EXPECT_NE(p.Round()["scoreLabel"], "0");
        }
        p.Press("DeclineButton"); // the way back to the menu either way
        EXPECT_EQ(p.Round()["popup"]["state"], "sliding out");
        p.RunFor(3);
        EXPECT_EQ(p.Round()["popup"]["state"], "hidden");
        EXPECT_EQ(p.Round()["menuInteractable"], true) << "back on the menu";
    }
}

/// The game's preferences, with the round scores kept on the way to the disk and when.
struct KeepWatcher : IPreferences {
    IPreferences& inner;
    Played& played;
    std::vector<std::pair<std::int32_t, double>> kept; // value, scene time
    KeepWatcher(IPreferences& prefs, Played& p) : inner(prefs), played(p) {}
    std::int32_t GetInt(const std::string& key) const override { return inner.GetInt(key); }
    bool HasKey(const std::string& key) const override { return inner.HasKey(key); }
    void SetInt(const std::string& key, std::int32_t value) override { inner.SetInt(key, value); }
    // Only notes the value and the time and passes nothing on to the inner preferences. So the
    // stored best stays as it was until the menu writes it, and the test can tell the two apart.
    void KeepAtLeast(const std::string& key, std::int32_t value) override {
        EXPECT_EQ(key, "HighScore");
        kept.emplace_back(value, played.Now());
    }
};

TEST(RoundFlow, ANewBestIsKeptAsTheRoundEndsAndTheMenuStillCelebratesIt) {
    Played p({{"HighScore", 2}});
    KeepWatcher watcher(*p.game.App().services.prefs, p);
    // The watcher took its reference to the real preferences in the line before; swapped in first,
    // it would have wrapped itself.
    p.game.App().services.prefs.Use(watcher);
    p.ToMenu();
    std::int32_t best = 2;
    for (bool scores : {true, false}) {
        SCOPED_TRACE(scores ? "a new best" : "no points");
        p.Play();
        if (scores) {
            p.Tap(p.FindGroup(true));
            p.RunFor(0.3);
            p.Tap(p.FindGroup(true));
        }
        p.ToTimeOut();
        p.RunFor(0.6);
        p.Press("DeclineButton");
        // The count to wait for: 1 in the first round and 2 in the second. It is taken right after
        // the decline, while GameOver is still to come, and lets the wait stop in the very frame
        // of the event.
        std::size_t ended = p.Raised("GameOver").size() + 1;
        p.RunUntil([&] { return p.Raised("GameOver").size() == ended; });
        json gameOver = p.Raised("GameOver").back();
        std::int32_t points = gameOver["payload"]["sentInt"];
        if (scores) {
            ASSERT_GT(points, 2);
            ASSERT_EQ(watcher.kept.size(), 1u);
            EXPECT_EQ(watcher.kept[0].first, points);
            // Kept in the same frame as GameOver, before the menu starts to come back.
            EXPECT_DOUBLE_EQ(watcher.kept[0].second, gameOver["t"].get<double>());
            EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), 2); // the menu has yet to see it
            best = points;
        }
        p.RunUntil([&] { return p.Round()["menuInteractable"] == true; });
        if (scores) p.RunUntil([&] { return p.Round()["star"] == true; }, 1);
        EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), best);
        // Still one entry after the second round: a round without points asks for nothing to be
        // kept.
        EXPECT_EQ(watcher.kept.size(), 1u);
    }
}

} // namespace
} // namespace td::test
