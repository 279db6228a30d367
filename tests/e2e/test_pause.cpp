// A round paused and taken up again, or left for the menu, from the shipped designer data
// through the headless game.

#include "app/common/Headless.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"

#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using json = nlohmann::json;

// A headless game with the helpers the pause tests share: load the shipped data, get a round
// going, press controls by name and count trace lines. Its waits run on the runner's clock,
// because a wait measured in game time could not end while the game is paused.
struct PausedRound {
    HeadlessGame game;

    explicit PausedRound(std::map<std::string, std::int32_t> prefs = {})
        : game([&] {
              HeadlessGame::Options options;
              options.dataFolder = TILEDRIFT_ASSETS;
              options.preferences = std::move(prefs);
              return options;
          }()) {
        auto error = game.Load();
        // EXPECT rather than ASSERT, since googletest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_FALSE(error) << *error;
    }

    // The runner's clock goes on while game time stands.
    void RunFor(double seconds) { game.RunUntil(game.Clock() + seconds); }
    void RunUntil(const std::function<bool()>& done, double limit = 30) {
        for (double end = game.Clock() + limit; !done() && game.Clock() < end;)
            game.Step();
        // A fatal failure leaves only this helper; the test that called it goes on with its next
        // line.
        ASSERT_TRUE(done()) << "still waiting at " << game.Clock();
    }
    json Round() { return game.Dump()["round"]; }
    GameObject* Object(const std::string& name) {
        return game.GetScene().FindFirst([&](const GameObject& o) { return o.Name() == name; });
    }
    bool Shown(const std::string& name) {
        GameObject* object = Object(name);
        return object && object->ActiveInHierarchy();
    }
    GameManager& Manager() { return *Object("Round")->GetComponent<GameManager>(); }
    GameScoreAndTimer& Clock() { return *Object("Round")->GetComponent<GameScoreAndTimer>(); }
    /// Presses the centre of a control, as a finger would; handled in the next frame.
    void Press(const std::string& name) {
        GameObject* control = Object(name);
        ASSERT_TRUE(control) << name;
        auto* rect = control->GetComponent<UIRect>();
        // Min and Max are in the control's own space, so their mean is its centre even where its
        // origin lies elsewhere in the rectangle.
        Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
        Vec3 canvas = control->TransformPoint({centre.x, centre.y, 0});
        // The canvas has its origin mid-screen with y up, while the pointer counts from the top
        // left with y down. On the 1080 by 1920 screen canvas (0, 0) becomes (540, 960), and
        // canvas (-540, 960) becomes (0, 0).
        game.Press({canvas.x + 540, 960 - canvas.y});
        game.Step();
    }
    void Tap(int x, int y) {
        ScriptStep step{0, "tap", {std::to_string(x), std::to_string(y)}};
        auto error = game.Commands().at("tap")(game, step);
        ASSERT_FALSE(error) << *error;
        game.Step();
    }
    // Goes through the whole trace since start-up, so a count includes what happened before the
    // pause. Expecting exactly one therefore needs a fresh game for each case.
    std::size_t Count(const std::function<bool(const json&)>& match) {
        std::size_t n = 0;
        for (auto& line : game.Trace())
            if (match(json::parse(line))) ++n;
        return n;
    }
    std::size_t Raised(const std::string& event) {
        return Count([&](const json& l) { return l.value("event", "") == event; });
    }
    void ToRound() {
        // The play button takes presses only once the menu is interactable, so pressing before
        // that would leave the second wait to run out.
        RunUntil([&] { return Round()["menuInteractable"] == true; });
        Press("PlayButton");
        RunUntil([&] { return Manager().State() == RoundState::Playing; });
    }
};

TEST(Pause, StopsTheClockAndTheSoundHidesTheBoardAndGoesOnWhereItWas) {
    struct Case {
        const char* how;
        std::function<void(PausedRound&)> pause, resume;
    } cases[] = {
        {"the corner button, then Resume", [](PausedRound& p) { p.Press("PauseButton"); },
         [](PausedRound& p) { p.Press("ResumeButton"); }},
        {"the pause key, twice",
         [](PausedRound& p) {
             p.game.App().TogglePause();
             p.game.Step();
         },
         [](PausedRound& p) {
             p.game.App().TogglePause();
             p.game.Step();
         }},
        {"a controller's Start, then Back (Esc)",
         [](PausedRound& p) {
             p.game.Key(GameKey::Pause);
             p.game.Step();
         },
         [](PausedRound& p) {
             p.game.Key(GameKey::Back);
             p.game.Step();
         }},
        {"the background: it comes back paused",
         [](PausedRound& p) {
             p.game.GetScene().SetInBackground(true);
             // The second spent in the background must not end the pause: after the return the
             // round is still expected to be Paused, and only the Resume button takes it up again.
             p.RunFor(1);
             p.game.GetScene().SetInBackground(false);
             p.game.Step();
         },
         [](PausedRound& p) { p.Press("ResumeButton"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PausedRound p;
        p.ToRound();
        EXPECT_TRUE(p.Shown("PauseButton"));
        EXPECT_FALSE(p.Shown("PausePanel"));
        p.RunFor(2);

        c.pause(p);
        ASSERT_EQ(p.Manager().State(), RoundState::Paused);
        EXPECT_TRUE(p.game.GetScene().GamePaused());
        EXPECT_EQ(p.Count([](const json& l) { return l.value("soundPaused", false); }), 1u);
        // The panel covers the whole screen, opaque, over the board.
        ASSERT_TRUE(p.Shown("PausePanel"));
        GameObject* panel = p.Object("PausePanel");
        auto* rect = panel->GetComponent<UIRect>();
        // The panel's corners are brought into canvas space, where the screen reaches from (-540,
        // -960) to (540, 960). The low corner must lie at or beyond the first and the high corner
        // at or beyond the second.
        Vec3 low = panel->TransformPoint({rect->Min().x, rect->Min().y, 0});
        Vec3 high = panel->TransformPoint({rect->Max().x, rect->Max().y, 0});
        EXPECT_LE(low.x, -540);
        EXPECT_LE(low.y, -960);
        EXPECT_GE(high.x, 540);
        EXPECT_GE(high.y, 960);
        EXPECT_EQ(panel->GetComponent<UIImage>()->color.a, 1.0f);
        EXPECT_FALSE(p.Shown("PauseButton"));
        EXPECT_EQ(p.Round()["board"]["paused"], true);

        // Read after the pause has begun, so the comparison below can be exact: over the five
        // seconds and the tap the timer may not lose even one frame.
        float left = p.Clock().roundTimer;
        std::size_t moves = p.Raised("ChangeGrid");
        p.RunFor(5);
        p.Tap(1, 1); // under the panel: neither points nor a miss
        EXPECT_EQ(p.Clock().roundTimer, left);
        EXPECT_EQ(p.Raised("ChangeGrid"), moves);
        EXPECT_EQ(p.Raised("AddScore") + p.Raised("Missclick"), 0u);

        c.resume(p);
        EXPECT_EQ(p.Manager().State(), RoundState::Playing);
        EXPECT_FALSE(p.game.GetScene().GamePaused());
        EXPECT_FALSE(p.Shown("PausePanel"));
        EXPECT_TRUE(p.Shown("PauseButton"));
        EXPECT_EQ(p.Count([](const json& l) {
            // Most trace lines have no soundPaused at all. Asking for the key first keeps them
            // from counting as a resume, and the const json may not be indexed with a missing key.
            return l.contains("soundPaused") && !l["soundPaused"].get<bool>();
        }),
                  1u);
        EXPECT_EQ(p.Round()["board"]["paused"], false);
        p.RunFor(1);
        // The resume has already stepped a frame before this second is run, so slightly more than
        // one second may be gone; the tolerance takes that in.
        EXPECT_NEAR(p.Clock().roundTimer, left - 1, 0.1);
    }
}

TEST(Pause, OnlyARoundBeingPlayedPauses) {
    PausedRound p;
    p.RunUntil([&] { return p.Round()["menuInteractable"] == true; });
    p.game.App().TogglePause(); // in the menu
    p.game.Step();
    EXPECT_EQ(p.Manager().State(), RoundState::NoRound);
    EXPECT_FALSE(p.Shown("PausePanel"));
    EXPECT_FALSE(p.game.GetScene().GamePaused());

    p.Press("PlayButton");
    p.RunUntil([&] { return p.Manager().State() == RoundState::Playing; });
    // Nobody taps, so the round lasts its full 30 seconds. The default limit of 30 would leave no
    // room, hence 40.
    p.RunUntil([&] { return p.Manager().State() == RoundState::OfferShown; }, 40);
    EXPECT_FALSE(p.Shown("PauseButton"));
    p.game.App().TogglePause(); // at the offer: the clock stands already
    p.game.Step();
    EXPECT_EQ(p.Manager().State(), RoundState::OfferShown);
    EXPECT_FALSE(p.Shown("PausePanel"));
}

TEST(Pause, BackToMenuEndsTheRoundAsADeclinedOfferAndKeepsANewBest) {
    PausedRound p({{"HighScore", 3}});
    p.ToRound();
    // The points go straight to the score, without a tap on the board, so the total is known: 7,
    // which beats the stored 3.
    p.Clock().AddScore(7);
    p.RunFor(1);
    p.Press("PauseButton");
    p.RunFor(1);
    p.Press("MenuButton");
    // The pause of the scene is lifted at once although the panel stays.
    EXPECT_FALSE(p.game.GetScene().GamePaused());
    EXPECT_EQ(p.Manager().State(), RoundState::Ending);
    EXPECT_TRUE(p.Shown("PausePanel")); // the board stays hidden until the round is over
    p.Press("ResumeButton");            // too late to go on
    EXPECT_EQ(p.Manager().State(), RoundState::Ending);

    p.RunUntil([&] { return p.Raised("MainMenuShown") == 1; }, 5);
    // The round ends without its clock running out, so neither the time-out event nor the continue
    // offer may appear on the way to the menu.
    EXPECT_EQ(p.Raised("TimeOver"), 0u);
    EXPECT_EQ(p.Round()["popup"]["state"], "hidden");
    EXPECT_EQ(p.Count([](const json& l) { return l.value("variation", "") == "lose"; }), 1u);
    std::vector<json> over;
    for (auto& line : p.game.Trace())
        if (json l = json::parse(line); l.value("event", "") == "GameOver") over.push_back(l);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0]["payload"]["sentInt"], 7);
    EXPECT_FALSE(p.Shown("PausePanel"));
    EXPECT_FALSE(p.Shown("PauseButton"));
    EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), 7);
}

TEST(Pause, LeavingTheGameWhilePausedKeepsANewBest) {
    struct Case {
        const char* name;
        std::int32_t storedBest;
        bool kept;
    } cases[] = {
        {"a new best", 3, true},
        {"below the best", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PausedRound p({{"HighScore", c.storedBest}});
        p.ToRound();
        p.Clock().AddScore(7);
        p.Press("PauseButton");
        ASSERT_EQ(p.Manager().State(), RoundState::Paused);
        // Quitting has to store the score itself, since no menu will come to do it. Against a
        // stored 3 the 7 points are kept; against 50 the stored value must stay.
        p.game.GetScene().Quit();
        EXPECT_EQ(p.game.Prefs().GetInt("HighScore"), c.kept ? 7 : c.storedBest);
    }
}

TEST(Pause, ATimeOutDueAsThePauseBeginsWaitsForItsEnd) {
    PausedRound p;
    p.ToRound();
    p.Clock().roundTimer = 0; // as a miss at the last moment leaves it
    // Called directly, with no frame between it and the zeroed timer; a step in between would let
    // the time-out come before the pause.
    p.Manager().Pause();
    p.RunFor(1);
    EXPECT_EQ(p.Manager().State(), RoundState::Paused);
    EXPECT_EQ(p.Raised("TimeOver"), 0u);
    p.Manager().Unpause();
    // One frame is enough: the time-out that was held back is raised once, and the round moves on
    // to the offer.
    p.game.Step();
    EXPECT_EQ(p.Raised("TimeOver"), 1u);
    EXPECT_EQ(p.Manager().State(), RoundState::OfferShown);
    EXPECT_FALSE(p.game.GetScene().GamePaused());
}

} // namespace
} // namespace td::test
