// Play without a pointer: the keys' focus in the menus and popups, and the cursor on the board,
// from the shipped designer data through the headless game.

#include "app/common/Headless.h"
#include "board/BoardCursor.h"
#include "round/GameManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using json = nlohmann::json;

struct KeyGame {
    HeadlessGame game;

    explicit KeyGame(std::uint64_t seed = 1)
        : game([&] {
              HeadlessGame::Options options;
              options.dataFolder = TILEDRIFT_ASSETS;
              options.seed = seed;
              return options;
          }()) {
        auto error = game.Load();
        EXPECT_FALSE(error) << *error;
    }

    void RunUntil(const std::function<bool()>& done, double limit = 60) {
        for (double end = game.Clock() + limit; !done() && game.Clock() < end;)
            game.Step();
        ASSERT_TRUE(done()) << "still waiting at " << game.Clock();
    }
    /// One key, delivered in the next frame.
    void Key(GameKey key) {
        ASSERT_TRUE(game.Key(key));
        game.Step();
    }
    json Dump() { return game.Dump(); }
    std::string Focus() { return Dump().value("focus", ""); }
    GameManager& Manager() {
        return *game.GetScene()
                    .FindFirst([](const GameObject& o) { return o.GetComponent<GameManager>(); })
                    ->GetComponent<GameManager>();
    }
    std::size_t Raised(const std::string& event) {
        std::size_t n = 0;
        for (auto& line : game.Trace())
            if (json::parse(line).value("event", "") == event) ++n;
        return n;
    }
};

TEST(Keys, AWholeRoundWithTheOfferAndBackToTheMenuNeedsNoPointer) {
    KeyGame k;
    k.RunUntil([&] { return k.Dump()["round"]["menuInteractable"] == true; });
    EXPECT_EQ(k.Focus(), ""); // nothing shows before a key
    k.Key(GameKey::Down);     // the first key shows the focus, on the first control
    EXPECT_EQ(k.Focus(), "PlayButton");
    k.Key(GameKey::Next);
    EXPECT_NE(k.Focus(), "PlayButton");
    k.Key(GameKey::Previous);
    EXPECT_EQ(k.Focus(), "PlayButton");
    k.Key(GameKey::Press);
    k.RunUntil([&] { return k.Manager().State() == RoundState::Playing; });

    // On the board the keys move the cursor, and the focus stays away from the pause button.
    k.Key(GameKey::Up);
    json board = k.Dump()["board"];
    EXPECT_EQ(board["cursor"], json::array({3, 4}));
    EXPECT_EQ(k.Focus(), "");
    k.Key(GameKey::Up);
    k.Key(GameKey::Left);
    EXPECT_EQ(k.Dump()["board"]["cursor"], json::array({2, 5}));
    for (int i = 0; i < 10; ++i)
        k.Key(GameKey::Up); // stops at the edge
    EXPECT_EQ(k.Dump()["board"]["cursor"], json::array({2, 7}));
    for (int i = 0; i < 8; ++i) {
        k.Key(i % 2 ? GameKey::Down : GameKey::Right);
        k.Key(GameKey::Press);
        k.RunUntil([&] { return k.Dump()["board"]["moving"] == false; });
    }
    EXPECT_GT(k.Raised("AddScore") + k.Raised("Missclick"), 0u);

    // The offer: the focus comes to it by itself, Tab reaches the decline control, Enter
    // declines.
    k.RunUntil([&] { return k.Dump()["round"]["popup"]["canClick"] == true; });
    k.game.Step();
    EXPECT_NE(k.Focus(), "");
    EXPECT_FALSE(k.Dump()["board"].contains("cursor"));
    for (int i = 0; i < 3 && k.Focus() != "DeclineButton"; ++i)
        k.Key(GameKey::Next);
    ASSERT_EQ(k.Focus(), "DeclineButton");
    k.Key(GameKey::Press);
    k.RunUntil([&] { return k.Dump()["round"]["menuInteractable"] == true; });
    EXPECT_EQ(k.Raised("GameOver"), 1u);
    k.game.Step();
    EXPECT_EQ(k.Focus(), "PlayButton"); // back on the menu, ready for the next round

    for (auto& line : k.game.Trace()) {
        json l = json::parse(line);
        EXPECT_FALSE(l.contains("press") || l.contains("click") || l.contains("tap")) << line;
    }
}

TEST(Keys, BackClosesTheMenusPanelsAndTheFocusReturnsToTheMenu) {
    for (const char* button : {"SettingsButton", "StatisticsButton"}) {
        SCOPED_TRACE(button);
        KeyGame k;
        k.RunUntil([&] { return k.Dump()["round"]["menuInteractable"] == true; });
        k.Key(GameKey::Down);
        for (int i = 0; i < 12 && k.Focus() != button; ++i)
            k.Key(GameKey::Next);
        ASSERT_EQ(k.Focus(), button);
        k.Key(GameKey::Press);
        k.RunUntil([&] { return k.Focus() != button && !k.Focus().empty(); }); // in the panel
        k.Key(GameKey::Back);
        k.RunUntil([&] { return k.Focus() == "PlayButton"; });
    }
}

TEST(Keys, APointerPressHidesTheFocusAndTheCursorUntilTheNextKey) {
    KeyGame k;
    k.RunUntil([&] { return k.Dump()["round"]["menuInteractable"] == true; });
    k.Key(GameKey::Next);
    ASSERT_EQ(k.Focus(), "PlayButton");
    k.game.Press({10, 10}); // on nothing
    k.game.Step();
    EXPECT_EQ(k.Focus(), "");
    k.Key(GameKey::Press); // shows the focus again, and presses nothing
    EXPECT_EQ(k.Focus(), "PlayButton");
    EXPECT_EQ(k.Manager().State(), RoundState::NoRound);
    k.Key(GameKey::Press);
    k.RunUntil([&] { return k.Manager().State() == RoundState::Playing; });
    k.Key(GameKey::Down);
    ASSERT_TRUE(k.Dump()["board"].contains("cursor"));
    k.game.Press({10, 10});
    k.game.Step();
    EXPECT_FALSE(k.Dump()["board"].contains("cursor"));
}

/// The events, sounds and state a round makes, without the inputs that made them.
std::vector<std::string> GameLines(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const auto& line : trace) {
        json l = json::parse(line);
        if (l.contains("key") || l.contains("tap") || l.contains("press")) continue;
        l.erase("frame");
        out.push_back(l.dump());
    }
    return out;
}

TEST(Keys, ATapByTheCursorIsATouchOnTheSameTile) {
    struct Case {
        int x, y;
    } cases[] = {{3, 4}, {0, 0}, {5, 7}, {1, 6}, {4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        KeyGame touched(11), keyed(11);
        for (KeyGame* k : {&touched, &keyed}) {
            k->RunUntil([&] { return k->Dump()["round"]["menuInteractable"] == true; });
            ASSERT_TRUE(k->game.Click("PlayButton"));
            k->RunUntil([&] { return k->Manager().State() == RoundState::Playing; });
        }
        // The cursor shows mid-board at (3, 4) and walks to the tile, one key a frame; the
        // touch waits as many frames.
        std::vector<GameKey> walk{GameKey::Up};
        for (int x = 3; x != c.x; x += c.x > 3 ? 1 : -1)
            walk.push_back(c.x > 3 ? GameKey::Right : GameKey::Left);
        for (int y = 4; y != c.y; y += c.y > 4 ? 1 : -1)
            walk.push_back(c.y > 4 ? GameKey::Up : GameKey::Down);
        for (GameKey key : walk) {
            keyed.Key(key);
            touched.game.Step();
        }
        ASSERT_EQ(keyed.Dump()["board"]["cursor"], json::array({c.x, c.y}));
        keyed.Key(GameKey::Press);
        ScriptStep tap{0, "tap", {std::to_string(c.x), std::to_string(c.y)}};
        ASSERT_FALSE(touched.game.Commands().at("tap")(touched.game, tap));
        touched.game.Step();
        for (int i = 0; i < 45; ++i) {
            keyed.game.Step();
            touched.game.Step();
        }
        EXPECT_GT(touched.Raised("AddScore") + touched.Raised("Missclick"), 0u);
        EXPECT_EQ(GameLines(keyed.game.Trace()), GameLines(touched.game.Trace()));
        json a = keyed.Dump(), b = touched.Dump();
        a["board"].erase("cursor");
        EXPECT_EQ(a, b);
    }
}

} // namespace
} // namespace td::test
