// The board of the shipped designer data, played through the headless runner.

#include "app/common/Headless.h"
#include "board/BoardBuilder.h"
#include "board/MatchModeRectRectangle.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace td::test {
namespace {

using json = nlohmann::json;

// gtest builds a fresh fixture for each TEST_F, so a test may recolour the board or change the
// script without touching the next one. The fixed seed makes the random choices of a run
// repeatable.
struct ShippedBoard : ::testing::Test {
    HeadlessGame game{[] {
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.seed = 5;
        return options;
    }()};
    MatchModeRectRectangle* mode = nullptr;

    // Runs one frame before it looks for the board. A fatal failure here makes gtest skip the test
    // body, which is why the tests use mode without a null check.
    void SetUp() override {
        auto error = game.Load();
        ASSERT_FALSE(error) << *error;
        game.Step();
        GameObject* board = game.GetScene().Find("Board");
        ASSERT_TRUE(board);
        mode = board->GetComponent<MatchModeRectRectangle>();
        ASSERT_TRUE(mode);
    }
    /// Plays a script from the next frame on, for seconds.
    void Play(const std::string& script, double seconds) {
        std::vector<ScriptStep> steps;
        auto error = ParseScript(script, steps);
        // An ASSERT in a helper returns from the helper alone, so the calling test goes on after a
        // script that does not parse.
        ASSERT_FALSE(error) << *error;
        // Script times count from the moment of the call, while the runner works in scene time,
        // which SetUp has already moved on. With now at 0.5, a tap written for 0.1 comes due at
        // 0.6.
        double now = game.GetScene().Time().time;
        for (auto& s : steps)
            s.time += now;
        game.SetScript(std::move(steps));
        game.RunUntil(now + seconds);
    }
    std::vector<json> TraceWith(const char* key) const {
        std::vector<json> out;
        // Each trace line is a JSON value of its own, and a line that is not JSON makes parse
        // throw. The matches are copied out, in the order of the trace.
        for (auto& line : game.Trace())
            if (auto j = json::parse(line); j.contains(key)) out.push_back(j);
        return out;
    }
};

TEST_F(ShippedBoard, SixByEightOrdinaryTilesFitThePortraitScreenWithRoomForTheBars) {
    ASSERT_EQ(mode->matchGrid.Width(), 6);
    ASSERT_EQ(mode->matchGrid.Height(), 8);
    const Camera* camera = Camera::Main(game.GetScene());
    ASSERT_TRUE(camera);
    // orthographicSize is half the view's height. The product is worked out from the left in
    // float, so 1080 / 1920 is never an integer division: a half height of 8 gives a half width of
    // 4.5.
    const float halfHeight = camera->orthographicSize, halfWidth = halfHeight * 1080 / 1920;
    // The extremes start far beyond the board on the wrong side, so the first corner replaces
    // both.
    float top = -1e9f, bottom = 1e9f;
    for (MatchCell* cell : mode->matchGrid.Values()) {
        EXPECT_NE(cell->Type, CellType::POWERUP);
        UIImage* image = cell->Image();
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->sprite);
        const UIRect* rect = image->Owner().GetComponent<UIRect>();
        // The rect's corners are local to the image, so they go through its transform before they
        // are compared with the camera's view in world units.
        for (Vec2 corner : {rect->Min(), rect->Max()}) {
            Vec3 world = image->Owner().TransformPoint({corner.x, corner.y, 0});
            EXPECT_LE(std::abs(world.x), halfWidth);
            top = std::max(top, world.y);
            bottom = std::min(bottom, world.y);
        }
    }
    // The blue bars with the score and the timer cover two units at the top and the bottom.
    EXPECT_LE(top, halfHeight - 2);
    EXPECT_GE(bottom, -(halfHeight - 2));
    // The streamed message is evaluated on failure alone, so front() is not called on an empty
    // list.
    EXPECT_TRUE(TraceWith("log").empty()) << TraceWith("log").front().dump();
}

TEST_F(ShippedBoard, TheChangeGridEventSlidesTheBoard) {
    GameEvent* changeGrid = game.App().Data().Event("ChangeGrid");
    ASSERT_TRUE(changeGrid);
    changeGrid->Raise(EventPayload::Float(12));
    // No frame has run since Raise, so the slide must have begun inside the event's own call.
    EXPECT_TRUE(mode->AnyTileMoving());
    EXPECT_FLOAT_EQ(mode->Timer(), 12);
    game.RunUntil(game.GetScene().Time().time + 0.6);
    EXPECT_FALSE(mode->AnyTileMoving());
    // 48 is 6 x 8: after the change the board has neither lost a tile nor kept a replaced one.
    EXPECT_EQ(game.GetScene().Find("Board")->Children().size(), 48u);
}

TEST_F(ShippedBoard, ScriptedTapsGoThroughThePointerAndTheDumpShowsTheBoard) {
    mode->SetStarted(true);
    // A checkerboard of pink and black, with three blue tiles at the bottom left.
    for (BoardPoint p : mode->matchGrid.Points())
        mode->matchGrid.Get(p)->Type = (p.x + p.y) % 2 ? CellType::PINK : CellType::BLACK;
    // No two neighbours of the checkerboard share a colour, so these three tiles are the one group
    // on the board. The tile at (5, 7) is black, as 5 + 7 is even, and has no black neighbour.
    for (std::int32_t x = 0; x < 3; ++x)
        mode->matchGrid.Get({x, 0})->Type = CellType::BLUE;
    // The dump comes before the first tap, so it shows the board exactly as it was coloured above.
    Play("0 dump\n0.1 tap 1 0\n0.2 tap 5 7\n", 0.5);
    ASSERT_FALSE(game.scriptError) << *game.scriptError;

    auto dumps = TraceWith("dump");
    ASSERT_EQ(dumps.size(), 1u);
    const json& board = dumps[0]["dump"]["board"];
    EXPECT_EQ(board["Width"], 6);
    EXPECT_EQ(board["Height"], 8);
    // Rows are indexed by y from the bottom, then by x. In row 0 the tiles from x = 3 on keep the
    // checkerboard: 3 is odd and pink, 4 black, 5 pink.
    EXPECT_EQ(board["types"][0], json({"BLUE", "BLUE", "BLUE", "PINK", "BLACK", "PINK"}));
    EXPECT_EQ(board["types"][7][5], "BLACK");
    EXPECT_EQ(board["moving"], false);
    EXPECT_EQ(board["started"], true);

    std::vector<std::string> events;
    for (auto& e : TraceWith("event"))
        events.push_back(e["event"]);
    // The tap on the blue group scores and the one on the lone black tile is a miss. sentInt
    // carries 3, the size of the group.
    EXPECT_EQ(events, (std::vector<std::string>{"AddScore", "Missclick"}));
    EXPECT_EQ(TraceWith("event")[0]["payload"]["sentInt"], 3);
    EXPECT_EQ(TraceWith("tap")[0]["tap"], json({1, 0}));
}

TEST_F(ShippedBoard, ABadTapInAScriptIsAClearError) {
    struct Case {
        const char* step;
        const char* error;
    } cases[] = {
        {"0 tap 6 0", "script line 1: (6, 0) is not on the 6 x 8 board"},
        {"0 tap -1 2", "script line 1: (-1, 2) is not on the 6 x 8 board"},
        {"0 tap 1", "script line 1: tap takes the whole numbers X Y of a board point"},
        {"0 tap 1 2.5", "script line 1: tap takes the whole numbers X Y of a board point"},
        {"0 tap a b", "script line 1: tap takes the whole numbers X Y of a board point"},
    };
    for (auto& c : cases) {
        // Without the reset, the error of the case before could pass for this one's.
        game.scriptError.reset();
        Play(c.step, 0.1);
        ASSERT_TRUE(game.scriptError) << c.step;
        EXPECT_EQ(*game.scriptError, c.error);
    }
}

TEST(HeadlessRunner, KnowsTheTapCommandOfItsScripts) {
    auto script = std::filesystem::temp_directory_path() / "tiledrift-board-tap.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the runner starts.
    std::ofstream(script) << "0.1 tap 2 3\n";
    // The six frames must reach 0.1 s of game time, or the tap would not come due.
    CommandResult run = RunCommand(std::string(TILEDRIFT_HEADLESS) + " --data " + TILEDRIFT_ASSETS +
                                   " --frames 6 --script " + script.string());
    std::filesystem::remove(script);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"tap\":[2,3]"), std::string::npos) << run.output;
}

} // namespace
} // namespace td::test
