// The room the settings must leave between the end of a grid change and the next one, tried
// on the shipped game with frames of every length the engine allows.

#include "app/common/Headless.h"
#include "board/GameSettings.h"
#include "data/GameData.h"

#include <gtest/gtest.h>

#include <random>

namespace td::test {
namespace {

/// Plays a long round of the shipped game with the given move timings and frames drawn at
/// random from very short to the longest, and counts the grid changes the board had to skip
/// because the last one still moved.
int SkippedChanges(float moveDuration, float timeBetweenMoves, unsigned seed) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.seed = seed;
    options.adjustData = [=](GameData& data) -> std::optional<std::string> {
        GameSettings& s = *data.Find<GameSettings>("GameSettings");
        s.MaxRoundTime = 600;
        s.MoveDuration = moveDuration;
        s.TimeBetweenMoves = timeBetweenMoves;
        return std::nullopt;
    };
    HeadlessGame game(options);
    if (auto error = game.Load()) {
        ADD_FAILURE() << *error;
        return -1;
    }
    std::vector<ScriptStep> script;
    EXPECT_FALSE(ParseScript("1.7 click PlayButton\n", script));
    game.SetScript(script);
    game.RunUntil(3.5);
    LogCapture capture(game.App().log);
    int changes = 0;
    game.onEvent = [&](const GameEvent& e, const EventPayload&) {
        changes += e.name == "ChangeGrid";
    };
    std::mt19937 random(seed);
    const float lengths[] = {0.001f, 0.02f, 0.1f, Scene::kMaxFrameTime, 1.0f};
    for (int frame = 0; frame < 1500; ++frame)
        game.App().Advance(lengths[random() % std::size(lengths)]);
    int skipped = 0;
    for (const std::string& text : capture.Texts())
        if (text.find("a grid change came while the board still moves") != std::string::npos)
            ++skipped;
    EXPECT_GT(changes, 100); // the round ran all along
    return skipped;
}

TEST(MoveRoom, TheGapTheLoaderAsksForIsEnoughForAnyFramesButOneFrameIsNot) {
    // The smallest gap the loader takes: no change is ever skipped.
    const float room = 2 * Scene::kMaxFrameTime;
    for (unsigned seed = 1; seed <= 6; ++seed)
        EXPECT_EQ(SkippedChanges(0.5f, 0.5f + room + 0.001f, seed), 0) << "seed " << seed;
    // With room for one of the longest frames only, uneven frames still make it skip.
    int skipped = 0;
    for (unsigned seed = 1; seed <= 6; ++seed)
        skipped += SkippedChanges(0.5f, 0.5f + Scene::kMaxFrameTime + 0.001f, seed);
    EXPECT_GT(skipped, 0);
}

} // namespace
} // namespace td::test
