// A sixth colour class added in the data alone: a kind in kinds.json and its name in the
// board's list. The board deals it, matches it, lets power-ups join it, and the headless dump
// and the simulator know it.

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/Simulation.h"
#include "board/MatchModeRectRectangle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

/// The shipped data with a green kind, dealt like the five colours.
struct GreenData {
    fs::path dir;
    // A folder of its own for each test and type: ctest runs tests side by side.
    explicit GreenData(const std::string& greenType = "GREEN")
        : dir(fs::temp_directory_path() /
              ("tiledrift-green-kind-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(std::hash<std::string>{}(greenType)))) {
        fs::remove_all(dir);
        fs::copy(TILEDRIFT_ASSETS, dir, fs::copy_options::recursive);
        Replace("kinds.json", "\"Black\": {",
                "\"Green\": {\"sprite\": \"tile_blue\", \"type\": \"" + greenType +
                    "\", \"color\": [60, 200, 90, 255]},\n  \"Black\": {");
        Replace("scene/board.json", "\"Black\"]", "\"Black\", \"Green\"]");
    }
    ~GreenData() { fs::remove_all(dir); }
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::stringstream in;
        in << std::ifstream(dir / file).rdbuf();
        std::string s = in.str();
        s.replace(s.find(from), from.size(), to);
        std::ofstream(dir / file, std::ios::trunc) << s;
    }
};

TEST(NewKind, AGreenKindInTheDataIsDealtMatchedJoinedDumpedAndSimulated) {
    GreenData data;
    HeadlessGame::Options options;
    options.dataFolder = data.dir.string();
    options.seed = 5;
    HeadlessGame game(options);
    auto error = game.Load();
    ASSERT_FALSE(error) << *error;
    game.Step();
    const CellType green = DeclareCellType("GREEN");
    EXPECT_GT(std::int32_t(green), std::int32_t(CellType::POWERUP));
    EXPECT_EQ(game.App().Data().Find<GameCell>("Green")->type, green);
    auto* mode = game.GetScene().Find("Board")->GetComponent<MatchModeRectRectangle>();
    ASSERT_TRUE(mode);
    int dealt = 0;
    for (MatchCell* cell : mode->matchGrid.Values())
        dealt += cell->Type == green;
    EXPECT_GT(dealt, 0);

    // Three green tiles at the bottom left and a power-up beside them, on a checkerboard.
    mode->SetStarted(true);
    for (BoardPoint p : mode->matchGrid.Points())
        mode->matchGrid.Get(p)->Type = (p.x + p.y) % 2 ? CellType::PINK : CellType::BLACK;
    for (std::int32_t x = 0; x < 3; ++x)
        mode->matchGrid.Get({x, 0})->Type = green;
    mode->matchGrid.Get({3, 0})->Type = CellType::POWERUP;
    std::vector<ScriptStep> steps;
    ASSERT_FALSE(ParseScript("0 dump\n0.1 tap 1 0\n", steps));
    double now = game.GetScene().Time().time;
    for (auto& s : steps)
        s.time += now;
    game.SetScript(std::move(steps));
    game.RunUntil(now + 0.3);
    ASSERT_FALSE(game.scriptError) << *game.scriptError;
    std::vector<json> dumps, scores;
    for (auto& line : game.Trace()) {
        json j = json::parse(line);
        if (j.contains("dump")) dumps.push_back(j);
        if (j.contains("event") && j["event"] == "AddScore") scores.push_back(j);
    }
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["dump"]["board"]["types"][0][0], "GREEN");
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0]["payload"]["sentInt"], 4); // three greens and the power-up

    // The simulator's players find green groups as the board does.
    SimulationOptions sim;
    sim.dataFolder = data.dir.string();
    RoundResult round = PlayRound(sim, "greedy", 3);
    ASSERT_FALSE(round.error) << *round.error;
    EXPECT_GT(round.collects, 0);
}

TEST(NewKind, AColourClassThatLooksLikeASlipIsRefused) {
    struct Case {
        const char* type;
        const char* error;
    } cases[] = {
        {"BLAK",
         "/kinds.json: /Green/type: unknown colour class \"BLAK\" (did you mean \"BLACK\"?)"},
        {"green tiles", "/kinds.json: /Green/type: a new colour class is named in capitals, "
                        "digits and _ (up to 64), found \"green tiles\""},
    };
    for (const Case& c : cases) {
        GreenData data(c.type);
        auto errors = CheckGameData(data.dir);
        ASSERT_FALSE(errors.empty()) << c.type;
        EXPECT_EQ(errors[0].rfind(data.dir.generic_string() + c.error, 0), 0u) << errors[0];
    }
}

} // namespace
} // namespace td::test
