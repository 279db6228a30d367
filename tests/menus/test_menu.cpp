/*
 * Runs the menu through its start, the music switch and the showing of a score, with stored
 * preferences, recorded audio calls and label texts as the evidence. MenuWorld wires the menu's
 * objects by hand; a test stores preferences, lets the first frame start the menu, calls Show or
 * toggleMusic and steps time in short frames. A score either counts up quietly or, as a new best,
 * is stored at once and then celebrated with the star, a sound and an event.
 */
#include "menus/Menu.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

using Kind = RecordingAudio::Call::Kind;

/// The menu with its labels, music switch, star and play control; frames of 0.05 s.
struct MenuWorld {
    // The assets outlive the scene, whose listeners deregister from them as it goes.
    Sprite on{"icon_music_on", ""}, off{"icon_music_off", ""};
    GameEvent saveHighscore;
    TestWorld w;
    UIText* scoreText = nullptr;
    UIText* bestText = nullptr;
    UIImage* musicToggle = nullptr;
    UIRect* star = nullptr;
    GameObject* play = nullptr;
    Menu* menu = nullptr;
    /// Where the star was, and whether it showed, each time saveHighscore was raised.
    std::vector<std::pair<bool, Vec2>> saved;

    // Preferences go in before the first frame, because the menu reads them when it starts.
    explicit MenuWorld(std::map<std::string, std::int32_t> prefs = {}) {
        for (auto& [k, v] : prefs)
            w.prefs.SetInt(k, v);
        auto& root = w.scene->CreateObject("Menu");
        auto label = [&](const char* name, const char* text) {
            auto& o = w.scene->CreateObject(name, &root);
            o.AddComponent<UIRect>().size = {600, 120};
            auto& t = o.AddComponent<UIText>();
            t.text = text;
            t.fontSize = 100;
            return &t;
        };
        scoreText = label("Score", "7");
        bestText = label("Best", "-");
        // A child of the best label, so its position can be compared with that label's layout. It
        // stays inactive until a new best is celebrated.
        auto& starObject = w.scene->CreateObject("Star", &bestText->Owner());
        star = &starObject.AddComponent<UIRect>();
        starObject.SetActive(false);
        musicToggle = &w.scene->CreateObject("Music", &root).AddComponent<UIImage>();
        play = &w.scene->CreateObject("Play", &root);
        // Starts hidden, so a test can see when the menu brings it back.
        play->SetActive(false);
        menu = &root.AddComponent<Menu>();
        menu->saveHighscore = &saveHighscore;
        menu->scoreText = scoreText;
        menu->bestText = bestText;
        menu->musicToggle = musicToggle;
        menu->musicOn = &on;
        menu->musicOff = &off;
        menu->star = star;
        menu->play = play;
        auto& listener = w.scene->CreateObject("Listener").AddComponent<GameEventListener>();
        listener.eventAndResponses.resize(1);
        listener.eventAndResponses[0].gameEvent = &saveHighscore;
        // Copies the star's state at the moment of the raise; a look afterwards could not tell
        // whether the star was placed before or after it.
        listener.eventAndResponses[0].response.AddTarget([this] {
            saved.push_back({star->Owner().ActiveSelf(), star->anchoredPosition});
        });
    }
    /// The first frame, in which the menu starts; forgets what the start played.
    void Start() {
        w.Frames(1, 0.05f);
        w.audio.Clear();
    }
    // Rounds to the nearest whole number of frames, so 0.3 s gives 6 frames even if the division
    // lands a hair under 6.
    void Run(float seconds) { w.Frames(int(seconds / 0.05f + 0.5f), 0.05f); }
};

// A missing key and 0 leave the music on; 1 and 2 both mute it. Toggling writes 0 or 1, so a
// stored 2 becomes 0 and then 1.
TEST(Menu, AppliesTheStoredMusicStateAtStartAndTogglesIt) {
    struct Case {
        std::optional<std::int32_t> stored;
        bool mutedAtStart;
    } cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, true}};
    for (auto& c : cases) {
        // Shows -1 in the failure message when nothing was stored.
        SCOPED_TRACE(c.stored.value_or(-1));
        MenuWorld m;
        if (c.stored) m.w.prefs.SetInt("Music", *c.stored);
        m.w.Frames(1);
        EXPECT_EQ(m.w.audio.IsBusMuted("Music"), c.mutedAtStart);
        EXPECT_EQ(m.musicToggle->sprite, c.mutedAtStart ? &m.off : &m.on);
        // Unmuted, the bus is left as the audio starts it.
        EXPECT_EQ(m.w.audio.Calls().size(), c.mutedAtStart ? 1u : 0u);

        m.menu->toggleMusic();
        EXPECT_EQ(m.w.prefs.GetInt("Music"), c.mutedAtStart ? 0 : 1);
        EXPECT_EQ(m.w.audio.IsBusMuted("Music"), !c.mutedAtStart);
        EXPECT_EQ(m.musicToggle->sprite, c.mutedAtStart ? &m.on : &m.off);
        m.menu->toggleMusic();
        EXPECT_EQ(m.w.prefs.GetInt("Music"), c.mutedAtStart ? 1 : 0);
        EXPECT_EQ(m.w.audio.IsBusMuted("Music"), c.mutedAtStart);
    }
}

TEST(Menu, ClearTextsShowsTheStoredBestOnly) {
    MenuWorld m;
    m.Start();
    EXPECT_EQ(m.bestText->text, "-"); // no best stored: left alone
    EXPECT_EQ(m.scoreText->text, "");
    // A stored 0 is shown like any other best: the key's presence counts, not its value.
    m.w.prefs.SetInt("HighScore", 0);
    m.scoreText->text = "12";
    m.menu->ClearTexts();
    EXPECT_EQ(m.bestText->text, "0");
    EXPECT_EQ(m.scoreText->text, "");
}

TEST(Menu, WithoutAScoreOnlyThePlayControlComesBack) {
    MenuWorld m({{"HighScore", 5}});
    m.Start();
    m.scoreText->text = "3";
    // With false the score is ignored: 12345 would beat the stored 5 but is neither shown nor
    // saved. The play control is active as soon as the call returns.
    m.menu->Show(false, 12345);
    EXPECT_TRUE(m.play->ActiveSelf());
    m.Run(2);
    EXPECT_EQ(m.scoreText->text, "3");
    EXPECT_EQ(m.bestText->text, "5");
    EXPECT_EQ(m.w.prefs.GetInt("HighScore"), 5);
    EXPECT_TRUE(m.w.audio.Calls().empty());
}

// A first score of 0 and a score equal to the best are not new bests, so nothing is stored, played
// or raised.
TEST(Menu, AScoreThatIsNotANewBestCountsUpFromZeroOverASecond) {
    struct Case {
        std::optional<std::int32_t> best;
        std::int32_t score;
        std::string bestShown;
    } cases[] = {{std::nullopt, 0, "0"}, {40, 40, "40"}, {40, 39, "40"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.score);
        MenuWorld m;
        if (c.best) m.w.prefs.SetInt("HighScore", *c.best);
        m.Start();
        m.scoreText->text = "99";
        m.menu->Show(true, c.score);
        EXPECT_EQ(m.bestText->text, c.bestShown);
        // The first frame replaces the old 99 with 0. After 0.55 s the count is still below the
        // score, and by 1.05 s it has arrived.
        m.Run(0.05f);
        EXPECT_EQ(m.scoreText->text, "0");
        m.Run(0.5f);
        // A score of 0 has no smaller value to pass through on the way.
        if (c.score > 0) {
            EXPECT_LT(std::stoi(m.scoreText->text), c.score);
        }
        m.Run(0.5f);
        EXPECT_EQ(m.scoreText->text, std::to_string(c.score));
        // Without a stored best the key must stay absent, not be written as 0.
        EXPECT_EQ(m.w.prefs.HasKey("HighScore"), c.best.has_value());
        EXPECT_EQ(m.w.prefs.GetInt("HighScore"), c.best.value_or(0));
        EXPECT_TRUE(m.w.audio.Calls().empty());
        EXPECT_FALSE(m.star->Owner().ActiveSelf());
        EXPECT_FALSE(m.play->ActiveSelf());
        EXPECT_TRUE(m.saved.empty());
    }
}

TEST(Menu, ANewBestIsStoredAtOnceThenCelebratedWithTheStarBesideItsLastDigit) {
    MenuWorld m({{"HighScore", 40}});
    m.Start();
    m.menu->Show(true, 1234);
    EXPECT_EQ(m.w.prefs.GetInt("HighScore"), 1234); // before any animation
    m.Run(0.3f);
    EXPECT_EQ(m.bestText->text, "40"); // the old best during the count-up
    EXPECT_TRUE(m.w.audio.Calls().empty());
    // Eleven frames, 0.55 s, in all: this count-up is shorter than the one for an ordinary score,
    // which is still running at that point.
    m.Run(0.25f); // the count-up ends and the routine runs to its end in that frame
    EXPECT_EQ(m.scoreText->text, "1234");
    EXPECT_EQ(m.bestText->text, "1234");
    EXPECT_EQ(m.w.audio.Calls(), (std::vector<RecordingAudio::Call>{
                                     {Kind::Play, "Effects", "highscore star", 1.0f, 1.0f}}));
    // Four characters 60 units wide, centred in the label: the last ends at x 120.
    auto layout = m.bestText->Layout();
    ASSERT_EQ(layout.size(), 4u);
    Vec2 corner = layout.back().topRight;
    EXPECT_FLOAT_EQ(corner.x, 120);
    ASSERT_EQ(m.saved.size(), 1u);
    EXPECT_TRUE(m.saved[0].first); // raised after the star was placed
    // The star sits 38 units to the right of the last digit's top right corner, at x 120 + 38 =
    // 158.
    EXPECT_EQ(m.saved[0].second, (Vec2{corner.x + 38, corner.y}));
    EXPECT_TRUE(m.play->ActiveSelf());
    // A further second must not raise the event again.
    m.Run(1);
    EXPECT_EQ(m.saved.size(), 1u);
}

} // namespace
} // namespace td::test
