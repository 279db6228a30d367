// The settings panel and the statistics screen from the shipped designer data through the
// headless game: what a player sets is there after a restart, a round shows in the record,
// and reduced motion changes what is seen, never what the round does.

#include "app/common/Headless.h"
#include "app/common/Languages.h"
#include "data/Catalogue.h"
#include "engine/anim/Effects.h"
#include "engine/ui/BarChart.h"
#include "menus/Settings.h"
#include "round/GameManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using json = nlohmann::json;

// Counts each call and ignores its argument, so a test can tell whether a pulse got through but
// not how long it was.
struct CountingHaptics : IHaptics {
    int pulses = 0;
    void Vibrate(int) override { ++pulses; }
};

// The game keeps a pointer to `haptics`, so that member is declared first: it is built before the
// game and destroyed after it. For the same reason a `Screens` must stay where it was built.
struct Screens {
    CountingHaptics haptics;
    HeadlessGame game;

    // The seed is fixed, so two instances differ only in the arguments passed here. Haptics and
    // language are put in place before `Load`, so they are already there while the screens are
    // loaded.
    explicit Screens(std::map<std::string, std::int32_t> prefs = {}, bool canVibrate = true,
                     std::shared_ptr<const Catalogue> language = nullptr)
        : game([&] {
              HeadlessGame::Options options;
              options.dataFolder = TILEDRIFT_ASSETS;
              options.preferences = std::move(prefs);
              options.seed = 5;
              return options;
          }()) {
        if (canVibrate) game.App().services.haptics = &haptics;
        game.App().language = std::move(language);
        auto error = game.Load();
        // The streamed text is evaluated only when the check fails, so `*error` is never read
        // while it is empty. `EXPECT` is needed because the `ASSERT` macros return from the
        // function, which a constructor does not allow.
        EXPECT_FALSE(error) << *error;
    }

    double Now() { return game.GetScene().Time().time; }
    json Round() { return game.Dump()["round"]; }
    json Board() { return game.Dump()["board"]; }
    void RunFor(double seconds) { game.RunUntil(game.Clock() + seconds); }
    // The limit is in seconds of the game's clock, not real time. A condition that already holds
    // runs no frame at all. A failure leaves only this helper, and the calling test carries on.
    void RunUntil(const std::function<bool()>& done, double limit = 60) {
        for (double end = game.Clock() + limit; !done() && game.Clock() < end;)
            game.Step();
        ASSERT_TRUE(done()) << "still waiting at " << game.Clock();
    }
    // Gives null when no object has the name. `Press` checks for that; `Text` does not, so its
    // name must belong to an object with a `UIText`.
    GameObject* Object(const std::string& name) {
        return game.GetScene().FindFirst([&](const GameObject& o) { return o.Name() == name; });
    }
    std::string Text(const std::string& name) { return Object(name)->GetComponent<UIText>()->text; }
    /// Presses the centre of a control, as a finger would; handled in the next frame.
    void Press(const std::string& name) {
        GameObject* control = Object(name);
        ASSERT_TRUE(control) << name;
        auto* rect = control->GetComponent<UIRect>();
        Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
        // The centre is in the control's own space, so its transform has to be applied first. The
        // press position then counts y downwards: canvas (0, 0) becomes (540, 960), and canvas
        // (100, 200) becomes (640, 760).
        Vec3 canvas = control->TransformPoint({centre.x, centre.y, 0});
        game.Press({canvas.x + 540, 960 - canvas.y});
        game.Step();
    }
    void ToMenu() {
        RunUntil([&] { return Round()["menuInteractable"] == true; });
    }
    /// Opens a panel of the menu from its control and waits until it takes presses.
    void Open(const std::string& control, const std::string& panel) {
        ToMenu();
        Press(control);
        // The panel is looked up and tested anew after each frame. Both conditions must hold
        // before a test presses anything inside it.
        RunUntil([&] {
            return GroupStateOf(*Object(panel)).interactable && Object(panel)->ActiveSelf();
        });
        RunFor(0.6); // the slide's overshoot settles
    }
    /// A tile of a group of three or more that no power-up touches, once the board stands still.
    std::pair<int, int> Collectable() {
        // Each attempt reads a fresh board after it has come to rest. When no group qualifies, the
        // game runs on for 1.5 seconds and the search starts over, at most 20 times.
        for (int attempt = 0; attempt < 20; ++attempt) {
            RunUntil([&] { return Board()["moving"] == false; });
            json types = Board()["types"];
            int height = int(types.size()), width = int(types[0].size());
            // The rows come first in the dump, so x and y swap places here. The pair returned is
            // (x, y), the order `Tap` passes on.
            auto at = [&](int x, int y) { return types[y][x].get<std::string>(); };
            std::vector<bool> seen(std::size_t(width * height));
            for (int y0 = 0; y0 < height; ++y0)
                for (int x0 = 0; x0 < width; ++x0) {
                    if (seen[y0 * width + x0] || at(x0, y0) == "POWERUP") continue;
                    // A flood fill in which `group` is both the result and the queue. With equal
                    // tiles at (0,0), (1,0) and (1,1), the first adds the second, the second adds
                    // the third, the third adds nothing, and (0,0) is returned for a size of 3.
                    std::vector<std::pair<int, int>> group{{x0, y0}};
                    seen[y0 * width + x0] = true;
                    bool powerUp = false;
                    // Goes by index because `push_back` may move the elements while the loop is
                    // still reading them.
                    for (std::size_t i = 0; i < group.size(); ++i)
                        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                            int nx = group[i].first + dx, ny = group[i].second + dy;
                            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                            // Has to come before the type check, which would skip a power-up as a
                            // different tile. The fill goes on after finding one, so the whole
                            // group is marked as seen; otherwise a later start could take the rest
                            // for a group that no power-up touches.
                            if (at(nx, ny) == "POWERUP") powerUp = true;
                            if (at(nx, ny) != at(x0, y0) || seen[ny * width + nx]) continue;
                            seen[ny * width + nx] = true;
                            group.push_back({nx, ny});
                        }
                    if (!powerUp && group.size() >= 3) return {x0, y0};
                }
            RunFor(1.5);
        }
        // `ASSERT` cannot be used in a function that returns a value, so the failure is recorded
        // and a tile that exists is returned.
        ADD_FAILURE() << "no collectable group";
        return {0, 0};
    }
    // Goes through the script command, which takes its arguments as text, so board coordinates can
    // be used without working out a place on the screen.
    void Tap(std::pair<int, int> point) {
        ScriptStep step{0, "tap", {std::to_string(point.first), std::to_string(point.second)}};
        auto error = game.Commands().at("tap")(game, step);
        ASSERT_FALSE(error) << *error;
        game.Step();
    }
    GameManager& Manager() { return *Object("Round")->GetComponent<GameManager>(); }
    Burst& Bursts() { return *Object("CollectBurst")->GetComponent<Burst>(); }
    /// Play, two groups collected and a miss, the time left to run out and the offer declined;
    /// back on the menu. Returns the number of bursting pieces seen after the first collect.
    int PlayARound() {
        ToMenu();
        Press("PlayButton");
        RunUntil([&] { return Manager().State() == RoundState::Playing; });
        Tap(Collectable());
        // Read straight after the tap's own frame, because finding the next group runs the game on
        // until the board rests.
        int flying = Bursts().Flying();
        Tap(Collectable());
        game.Step();
        // Waits for the round's time to run out, hence a longer limit than the usual 60 seconds.
        RunUntil([&] { return Object("DeclineButton")->ActiveInHierarchy(); }, 90);
        RunFor(1);
        Press("DeclineButton");
        ToMenu();
        return flying;
    }
    // Parses the whole trace again on each call; a line that is not valid JSON throws.
    std::vector<json> Trace() const {
        std::vector<json> out;
        for (auto& line : game.Trace())
            out.push_back(json::parse(line));
        return out;
    }
};

TEST(SettingsPanel, WhatThePlayerSetsIsThereAfterARestart) {
    std::map<std::string, std::int32_t> stored;
    {
        Screens s;
        s.Open("SettingsButton", "SettingsPanel");
        EXPECT_EQ(s.Text("MusicState"), "On");
        EXPECT_EQ(s.Text("EffectsState"), "On");
        EXPECT_EQ(s.Text("VibrationState"), "On");
        EXPECT_EQ(s.Text("MotionState"), "Off");
        for (const char* row : {"MusicRow", "EffectsRow", "VibrationRow", "MotionRow"})
            s.Press(row);
        EXPECT_EQ(s.Text("MusicState"), "Off");
        EXPECT_EQ(s.Text("EffectsState"), "Off");
        EXPECT_EQ(s.Text("VibrationState"), "Off");
        EXPECT_EQ(s.Text("MotionState"), "On");
        EXPECT_TRUE(s.game.App().services.audio->IsBusMuted("Effects"));
        EXPECT_TRUE(s.game.App().services.reducedMotion);
        s.Press("SettingsDone");
        s.ToMenu();
        EXPECT_FALSE(s.Object("SettingsPanel")->ActiveSelf());
        // Copied out before the first game is destroyed. This map is all that passes from one
        // start to the next.
        stored = s.game.Prefs().Values();
    }
    // A 1 means the setting was moved away from its default: off for music, effects and vibration,
    // but on for reduced motion.
    EXPECT_EQ(stored.at("Music"), 1);
    EXPECT_EQ(stored.at("Effects"), 1);
    EXPECT_EQ(stored.at("Vibration"), 1);
    EXPECT_EQ(stored.at("ReducedMotion"), 1);

    Screens again(stored);
    again.game.Step();
    auto& audio = *again.game.App().services.audio;
    EXPECT_TRUE(audio.IsBusMuted("Music"));
    EXPECT_TRUE(audio.IsBusMuted("Effects"));
    EXPECT_TRUE(again.game.App().services.reducedMotion);
    again.Open("SettingsButton", "SettingsPanel");
    EXPECT_EQ(again.Text("MusicState"), "Off");
    EXPECT_EQ(again.Text("EffectsState"), "Off");
    EXPECT_EQ(again.Text("VibrationState"), "Off");
    EXPECT_EQ(again.Text("MotionState"), "On");
    // Vibration off: a missed tap is felt no more.
    again.Press("SettingsDone");
    again.ToMenu();
    again.Press("PlayButton");
    again.RunUntil([&] { return again.Manager().State() == RoundState::Playing; });
    again.game.GetScene()
        .FindFirst([](const GameObject& o) { return o.Name() == "Effects"; })
        ->GetComponent<Vibrate>()
        ->Pulse();
    // A haptics device is attached in this run, so the zero comes from the stored setting and not
    // from a missing device.
    EXPECT_EQ(again.haptics.pulses, 0);
}

TEST(SettingsPanel, AChosenLanguageIsKeptAndTheNextStartSpeaksIt) {
    std::map<std::string, std::int32_t> stored;
    {
        Screens s;
        s.Open("SettingsButton", "SettingsPanel");
        EXPECT_EQ(s.Text("LanguageState"), "System");
        EXPECT_EQ(s.Text("LanguageNote"), "");
        // Through every language and back to the system's, which needs no restart.
        std::vector<std::string> seen;
        // One press more than there are languages, because "System" is a stop of its own. The
        // first press gives "English", the fifth "Deutsch" (`seen[4]`), and the last is back at
        // "System".
        for (std::size_t i = 0; i <= std::size(kLanguageNames); ++i) {
            s.Press("LanguageRow");
            seen.push_back(s.Text("LanguageState"));
        }
        EXPECT_EQ(seen.front(), "English");
        EXPECT_EQ(seen[4], "Deutsch");
        EXPECT_EQ(seen.back(), "System");
        EXPECT_EQ(s.Text("LanguageNote"), "");
        EXPECT_EQ(s.game.Prefs().Values().at("Language"), 0);
        // Five presses from "System" lead to "Deutsch", as the full turn above showed.
        for (int i = 0; i < 5; ++i)
            s.Press("LanguageRow");
        EXPECT_EQ(s.Text("LanguageState"), "Deutsch");
        EXPECT_EQ(s.Text("LanguageNote"), "Changes at the next start");
        EXPECT_EQ(s.Text("MusicState"), "On"); // still the language it started in
        stored = s.game.Prefs().Values();
    }
    EXPECT_EQ(stored.at("Language"), PackLanguage("de"));
    for (auto [code, name] : kLanguageNames)
        EXPECT_EQ(LanguageNumber(code), PackLanguage(code)) << code;

    // The next start picks the kept language over the system's, and speaks it.
    std::vector<std::filesystem::path> folders{
        std::filesystem::path(TILEDRIFT_LANGUAGES).parent_path()};
    // French stands in for the system's language, so getting "de" shows that the stored choice
    // wins.
    std::string code = PickLanguage(stored.at("Language"), {"fr"}, AvailableLanguages(folders));
    ASSERT_EQ(code, "de");
    std::string error;
    auto table = LoadLanguage(folders, code, error);
    ASSERT_TRUE(table) << error;
    Screens again(stored, true, *table);
    again.Open("SettingsButton", "SettingsPanel");
    EXPECT_EQ(again.Text("LanguageState"), "Deutsch");
    EXPECT_EQ(again.Text("LanguageNote"), "");
    // This is the line that proves the German table is in use: "Deutsch" was also shown while the
    // panel was in English.
    EXPECT_EQ(again.Text("MusicState"), "An");
}

TEST(SettingsPanel, WithoutVibrationItsRowIsDimmedAndTakesNoToggle) {
    Screens s({}, false);
    s.Open("SettingsButton", "SettingsPanel");
    EXPECT_EQ(s.Text("VibrationState"), "Unavailable");
    EXPECT_LT(GroupStateOf(*s.Object("VibrationRow")).alpha, 1.0f);
    s.Press("VibrationRow");
    // Nothing may be written at all, not even a default value. In the first test the same press
    // did store the key.
    EXPECT_FALSE(s.game.Prefs().HasKey("Vibration"));
}

TEST(StatisticsScreen, ARoundShowsInTheRecord) {
    Screens s;
    s.Open("StatisticsButton", "StatisticsPanel");
    EXPECT_EQ(s.Text("RoundsPlayed"), "0");
    EXPECT_EQ(s.Text("StatsBest"), "-");
    EXPECT_EQ(s.Text("StatsAverage"), "-");
    EXPECT_TRUE(s.Object("ChartEmpty")->ActiveSelf());
    s.Press("StatisticsDone");

    s.PlayARound();
    std::int32_t score = -1, tiles = 0;
    for (const json& line : s.Trace()) {
        // Not every trace line has an event, so `value` supplies an empty string for those. The
        // payload is read only once the event is known.
        if (line.value("event", "") == "GameOver") score = line["payload"]["sentInt"];
        if (line.value("event", "") == "AddScore") tiles += line["payload"]["sentInt"].get<int>();
    }
    ASSERT_GT(score, 0);
    s.Open("StatisticsButton", "StatisticsPanel");
    EXPECT_EQ(s.Text("RoundsPlayed"), "1");
    EXPECT_EQ(s.Text("StatsBest"), std::to_string(score));
    // With a single round played, best and average must both equal its score.
    EXPECT_EQ(s.Text("StatsAverage"), std::to_string(score));
    EXPECT_EQ(s.Text("StatsTiles"), std::to_string(tiles)); // a point a tile in the shipped data
    // `Collectable` only offers groups of three or more, so the record cannot be smaller.
    EXPECT_GE(std::stoi(s.Text("StatsBiggestGroup")), 3);
    EXPECT_FALSE(s.Object("ChartEmpty")->ActiveSelf());
    EXPECT_EQ(s.Object("ScoreChart")->GetComponent<BarChart>()->Values(),
              std::vector<std::int32_t>{score});
}

TEST(ReducedMotion, RemovesTheBurstsAndKeepsTheRoundAsItWas) {
    // The round's events with their payloads and their frames counted from its start, up to the
    // time-out; the offer's popup slides (shorter with reduced motion) come after.
    auto roundOf = [](const Screens& s) {
        std::vector<json> events;
        std::int64_t start = -1;
        for (const json& line : s.Trace()) {
            if (!line.contains("event")) continue;
            if (line["event"] == "StartGame") start = line["frame"];
            // Drops everything before the round starts. If `StartGame` falls on frame 300 and a
            // score on frame 420, they are kept as 0 and 120.
            if (start < 0) continue;
            json e = line;
            e["frame"] = line["frame"].get<std::int64_t>() - start;
            // The time is not counted from the round's start as the frame is, so it would differ
            // between two games that reach the round at different moments.
            e.erase("t");
            events.push_back(std::move(e));
            // Comes after the push, so `TimeOver` itself is part of the comparison.
            if (line["event"] == "TimeOver") break;
        }
        return events;
    };
    Screens full;
    Screens reduced({{"ReducedMotion", 1}});
    const int fullPieces = full.PlayARound();
    const int reducedPieces = reduced.PlayARound();
    EXPECT_GT(fullPieces, 0);
    EXPECT_EQ(reducedPieces, 0);
    EXPECT_EQ(reduced.Round()["score"], full.Round()["score"]);
    auto fullRound = roundOf(full), reducedRound = roundOf(reduced);
    // Two empty lists would be equal, and the comparison below would pass without having compared
    // anything.
    ASSERT_FALSE(fullRound.empty());
    EXPECT_EQ(reducedRound, fullRound);
    auto scoreOf = [](const Screens& s) {
        for (const json& line : s.Trace())
            if (line.value("event", "") == "GameOver") return line["payload"]["sentInt"].get<int>();
        return -1;
    };
    EXPECT_EQ(scoreOf(reduced), scoreOf(full));
    // `scoreOf` gives -1 when no `GameOver` was traced, so equal scores alone could mean that
    // neither round ended.
    EXPECT_GT(scoreOf(full), 0);
    // The menu came in sooner, to the same place.
    EXPECT_EQ(reduced.Round()["cameraSize"], full.Round()["cameraSize"]);
}

} // namespace
} // namespace td::test
