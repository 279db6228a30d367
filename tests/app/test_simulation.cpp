/*
 * Checks the round simulator from its rules up to its command line. Hand-written boards test how
 * tiles group, and setting overrides are parsed, swept and applied to loaded data. PlayRound then
 * plays whole rounds from options, a player model and a seed, where equal input must give an equal
 * RoundResult. Most of these tests start from Shipped and change one or two options, or point it
 * at a DataCopy with edited data files. The last ones run the tiledrift-sim program as a process
 * and read its exit status, output and CSV.
 */
#include "app/common/Simulation.h"

#include "app/common/GameApp.h"
#include "data/GameData.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

/// A board from rows written top row first, as one reads them: B O P Y K (black), * a
/// power-up, T a clock power-up.
BoardView Board(std::vector<std::string> rowsTopFirst) {
    // The width comes from the first row, so there must be at least one row, and the rows must be
    // equally long.
    BoardView view;
    view.height = std::int32_t(rowsTopFirst.size());
    view.width = std::int32_t(rowsTopFirst[0].size());
    // Rows are stored bottom row first, so y 0 is the last string. For {"BBO", "KPO"} the types
    // start K, P, O, and the point {0, 1} is the B at the top left.
    for (auto row = rowsTopFirst.rbegin(); row != rowsTopFirst.rend(); ++row)
        for (char c : *row) {
            // A letter not listed becomes a power-up, which covers both * and T; the clock flag
            // pushed below tells those two apart.
            CellType t = c == 'B'   ? CellType::BLUE
                         : c == 'O' ? CellType::ORANGE
                         : c == 'P' ? CellType::PINK
                         : c == 'Y' ? CellType::YELLOW
                         : c == 'K' ? CellType::BLACK
                                    : CellType::POWERUP;
            view.types.push_back(t);
            view.clock.push_back(c == 'T');
        }
    return view;
}

TEST(Simulation, GroupsFollowTheBoardsMatchingRules) {
    // size is the number of tiles GroupAt returns, not whether they may be played: the pair comes
    // back as 2 tiles. In the fourth case the tap at the lower left B takes the B above it, the
    // power-up, and both Bs on the right, which makes 5.
    struct Case {
        std::vector<std::string> board;
        BoardPoint tap;
        std::size_t size;
    } cases[] = {
        {{"OKP", "OOP"}, {0, 0}, 3}, // an L of three
        {{"BBO", "KPO"}, {0, 1}, 2}, // a pair is too small
        {{"BB*", "KPO"}, {0, 1}, 3}, // a power-up joins and counts
        {{"B*B", "BKB"}, {0, 0}, 5}, // a power-up joins two patches
        {{"B**", "KPB"}, {0, 1}, 4}, // chained power-ups carry the colour on
        {{"B*O", "KPO"}, {1, 1}, 0}, // a tapped power-up takes nothing
        {{"B*O", "KPO"}, {0, 1}, 2}, // it does not bridge to another colour
    };
    for (const auto& c : cases) {
        auto group = GroupAt(Board(c.board), c.tap);
        EXPECT_EQ(group.size(), c.size) << c.board[0] << "/" << c.board[1];
        if (!group.empty()) {
            // A group that is not empty starts with the tapped tile.
            EXPECT_EQ(group[0], c.tap);
        }
    }
}

TEST(Simulation, AllGroupsCountsClockTilesOnce) {
    auto groups = AllGroups(Board({"BBT", "OOO"}));
    // The clock tile belongs to both colours but starts no group of its own, so there are two
    // groups and not three.
    ASSERT_EQ(groups.size(), 2u);
    // Bottom row first: the oranges take the clock above their end, as do the blues.
    EXPECT_EQ(groups[0].size, 4);
    EXPECT_EQ(groups[0].clocks, 1);
    EXPECT_EQ(groups[1].size, 3);
    EXPECT_EQ(groups[1].clocks, 1);
}

TEST(Simulation, OverridesAndSweepsAreCheckedLikeTheData) {
    SettingOverride o;
    // The parsers return an error or nothing, so false means the text was accepted and o is
    // filled.
    EXPECT_FALSE(ParseSettingOverride("ChanceOfPowerUp=20", o));
    EXPECT_EQ(o.field, "ChanceOfPowerUp");
    EXPECT_EQ(o.value, 20);
    struct Case {
        const char* text;
        const char* error; // start of the message
    } bad[] = {
        {"ChanceOfPowerup=20", "no setting \"ChanceOfPowerup\" (settings: MaxRoundTime, "},
        {"ChanceOfPowerUp=2.5", "ChanceOfPowerUp: expected a whole number, found a number"},
        {"ChanceOfPowerUp=0", "ChanceOfPowerUp: must be at least 2 (range 2 to 1000000)"},
        {"MaxRoundTime=long", "MaxRoundTime: \"long\" is not a number"},
        {"MaxRoundTime", "\"MaxRoundTime\" is not Name=Value"},
        {"=3", "\"=3\" is not Name=Value"},
    };
    for (const auto& c : bad) {
        auto error = ParseSettingOverride(c.text, o);
        ASSERT_TRUE(error) << c.text;
        // rfind from position 0 matches only at the start, so the rest of a message, such as the
        // list of settings, may change freely.
        EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
    }

    std::vector<SettingOverride> sweep;
    ASSERT_FALSE(ParseSettingSweep("TimeBetweenMoves=1.0:2.0:0.25", sweep));
    std::vector<double> values;
    for (auto& s : sweep)
        values.push_back(s.value);
    // Quarters are exact in binary, so the values can be compared without a tolerance.
    EXPECT_EQ(values, (std::vector<double>{1.0, 1.25, 1.5, 1.75, 2.0}));
    ASSERT_FALSE(ParseSettingSweep("TimeLostWhenMissclicked=0:1:0.1", sweep));
    EXPECT_EQ(sweep.size(), 11u);
    // Adding 0.1 ten times gives slightly less than 1, so this holds only if the values are not
    // built by a running sum.
    EXPECT_EQ(sweep.back().value, 1.0);
    // In turn: an end before the start, a step of zero, no step, and an unknown setting.
    for (const char* text : {"TimeBetweenMoves=2:1:0.5", "TimeBetweenMoves=1:2:0",
                             "TimeBetweenMoves=1:2", "Nothing=1:2:1"})
        EXPECT_TRUE(ParseSettingSweep(text, sweep)) << text;

    // The loader's rules hold for the overridden asset, and the message names the overrides.
    GameData data;
    TypeRegistry registry;
    // The types have to be registered before the data is loaded with them.
    RegisterGameTypes(registry);
    ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, data));
    // 0.4 is a fine number for the field alone, but it breaks a rule between two fields, which
    // shows only once the override is applied to the whole asset.
    auto error = ApplySettingOverrides({{"TimeBetweenMoves", 0.4}}, data);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("settings \"GameSettings\" with TimeBetweenMoves=0.4: MoveDuration must "
                           "be shorter than TimeBetweenMoves by at least 0.67 s",
                           0),
              0u)
        << *error;
    // The override is built here without the parser, so applying it has to check the range as
    // well.
    EXPECT_TRUE(ApplySettingOverrides({{"ChanceOfPowerUp", 0}}, data));
    EXPECT_EQ(data.Find<GameSettings>("GameSettings")->TimeBetweenMoves, 1.5f); // left as it was
    // The same data still takes good overrides after two refusals, and takes two in one call. 12.5
    // is exact in a float, so it can be compared directly.
    ASSERT_FALSE(ApplySettingOverrides({{"ChanceOfPowerUp", 20}, {"MaxRoundTime", 12.5}}, data));
    EXPECT_EQ(data.Find<GameSettings>("GameSettings")->ChanceOfPowerUp, 20);
    EXPECT_EQ(data.Find<GameSettings>("GameSettings")->MaxRoundTime, 12.5f);
}

SimulationOptions Shipped() {
    SimulationOptions options;
    options.dataFolder = TILEDRIFT_ASSETS;
    // Far longer than the rounds here are expected to last; a test that wants a round cut off
    // lowers it.
    options.timeLimit = 600;
    return options;
}

// The lengths are compared exactly, because the same seed must give the same round and not merely
// a close one. A result with an error equals nothing, so two rounds that failed alike do not pass.
bool Same(const RoundResult& a, const RoundResult& b) {
    return a.score == b.score && a.length == b.length && a.collects == b.collects &&
           a.misses == b.misses && a.powerUps == b.powerUps && a.continueUsed == b.continueUsed &&
           !a.error && !b.error;
}

TEST(Simulation, RoundsOnSeveralThreadsPlayAsTheyDoAlone) {
    // Each game traces its own events: a shared event monitor would mix up the counts.
    const std::vector<std::string> models = {"random", "human", "clock", "human"};
    // together has its full size before the threads start, so each writes to an element of its own
    // and the vector never moves under them.
    std::vector<RoundResult> alone, together(models.size());
    for (std::size_t i = 0; i < models.size(); ++i)
        alone.push_back(PlayRound(Shipped(), models[i], 40 + i));
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it; the other captures are
    // references that live past the joins.
    for (std::size_t i = 0; i < models.size(); ++i)
        threads.emplace_back([&, i] { together[i] = PlayRound(Shipped(), models[i], 40 + i); });
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_TRUE(Same(alone[i], together[i])) << models[i];
        // Rounds that ended at once could be equal for no good reason, so they must also have
        // lasted a while.
        EXPECT_GT(alone[i].length, 5) << models[i];
        EXPECT_EQ(alone[i].powerUps.size(), 2u);
    }
    EXPECT_GT(alone[0].misses, 0); // random taps miss
    EXPECT_GT(alone[1].collects, 5);
}

TEST(Simulation, SettingsOverridesReachTheRound) {
    auto options = Shipped();
    // Both rounds use the same model and seed, so the overrides alone make the difference.
    RoundResult before = PlayRound(options, "random", 3);
    options.overrides = {{"MaxRoundTime", 60}, {"TimeLostWhenMissclicked", 0}};
    RoundResult after = PlayRound(options, "random", 3);
    ASSERT_FALSE(before.error);
    ASSERT_FALSE(after.error);
    EXPECT_LT(before.length, 30); // misses cost time
    EXPECT_GE(after.length, 60);  // now they cost none
    EXPECT_GT(after.misses, 50);
}

TEST(Simulation, ARoundStillGoingAtTheLimitIsCutOffThere) {
    auto options = Shipped();
    options.timeLimit = 20;
    // Gives the round more time than the limit allows, so the limit is what stops it.
    options.overrides = {{"MaxRoundTime", 60}};
    RoundResult r = PlayRound(options, "greedy", 2);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_TRUE(r.cutOff);
    // The limit counts from the start of the game and length from the start of the round: 20 - 2.9
    // is 17.1, so anything from 16.6 to 17.6 passes.
    EXPECT_NEAR(r.length, 20 - 2.9, 0.5); // the round starts about 3 s in
    EXPECT_GT(r.score, 0);
    // Under the same options a round that ends by itself is not marked, so the flag does not just
    // follow from a limit being set.
    EXPECT_FALSE(PlayRound(options, "random", 2).cutOff); // its misses end it soon
}

TEST(Simulation, AWatchedVideoContinuesTheRound) {
    auto options = Shipped();
    options.continueChance = 1;
    RoundResult r = PlayRound(options, "random", 5);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_TRUE(r.continueUsed);
    // The same seed with the chance at 0 shows that the continue came from the option.
    options.continueChance = 0;
    EXPECT_FALSE(PlayRound(options, "random", 5).continueUsed);
}

/// A copy of the shipped data in a folder of its own (ctest runs tests side by side), changed
/// by exact replacements; a replacement whose text is not there fails the test, so the copy
/// never silently stays the shipped data.
struct DataCopy {
    std::filesystem::path dir;
    // The name separates copies within a process and the process id those of tests run side by
    // side. A folder left over under the same name is removed first, since copying onto existing
    // files would be an error.
    explicit DataCopy(const std::string& name)
        : dir(std::filesystem::temp_directory_path() /
              ("tiledrift-sim-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(TILEDRIFT_ASSETS, dir, std::filesystem::copy_options::recursive);
    }
    ~DataCopy() { std::filesystem::remove_all(dir); }
    // A second object for the same folder would delete it while the first still needs it.
    DataCopy(const DataCopy&) = delete;
    DataCopy& operator=(const DataCopy&) = delete;

    /// Every occurrence of from; at least one must be there.
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::stringstream in;
        in << std::ifstream(dir / file).rdbuf();
        std::string text = in.str();
        // The search resumes behind the inserted text, so a replacement may contain what it
        // replaces. The failed video test relies on this: its new text ends with the "Ads" line it
        // was found by, which would otherwise match again forever.
        std::size_t at = text.find(from), found = 0;
        for (; at != std::string::npos; at = text.find(from, at + to.size()), ++found)
            text.replace(at, from.size(), to);
        EXPECT_GT(found, 0u) << file << " has no " << from;
        // The file was read through a temporary stream that is already closed, so it can be
        // truncated and rewritten here.
        std::ofstream(dir / file, std::ios::trunc) << text;
    }
    SimulationOptions Options() const {
        // The options hold only the path, so the DataCopy must stay alive until the round has been
        // played.
        SimulationOptions options = Shipped();
        options.dataFolder = dir.string();
        return options;
    }
};

TEST(Simulation, TheClockTilesAreThoseTheRoundClockAnswersWithTimeWhateverTheirEventIsCalled) {
    // The designer renames the time tiles' event, and every place that names it.
    DataCopy renamed("renamed-time-event");
    renamed.Replace("events.json", "\"TimeBonus\": {}", "\"Hourglass\": {}");
    renamed.Replace("kinds.json", "\"trigger\": \"TimeBonus\"", "\"trigger\": \"Hourglass\"");
    renamed.Replace("scene/ui.json", "\"event\": \"TimeBonus\"", "\"event\": \"Hourglass\"");
    // Only the value changes. The left side is the field's own name on the round clock, which
    // stays whatever the event is called.
    renamed.Replace("scene/ui.json", "\"TimeBonus\": \"TimeBonus\"",
                    "\"TimeBonus\": \"Hourglass\"");
    // The clock model goes for the clock tiles: with them unseen it plays another round.
    for (std::uint64_t seed : {1, 2, 3}) {
        RoundResult shipped = PlayRound(Shipped(), "clock", seed);
        RoundResult copy = PlayRound(renamed.Options(), "clock", seed);
        ASSERT_FALSE(copy.error) << *copy.error;
        EXPECT_TRUE(Same(shipped, copy)) << "seed " << seed;
        ASSERT_EQ(copy.powerUps.size(), 2u);
        EXPECT_GT(copy.powerUps[1], 0) << "seed " << seed; // TimeBonus, after ScoreBonus
    }
}

TEST(Simulation, AClockWithoutItsTimeEventIsADataErrorThatSaysWhereAndWhich) {
    DataCopy missing("no-time-event");
    // The comma and space go with the field so that the JSON stays valid, and the error is about
    // the missing field and not about the syntax.
    missing.Replace("scene/ui.json", "\"TimeBonus\": \"TimeBonus\", ", "");
    RoundResult r = PlayRound(missing.Options(), "clock", 1);
    ASSERT_TRUE(r.error);
    // The place and the field are looked for separately, so the text between them may change.
    for (const char* part : {"scene/ui.json: Round/GameScoreAndTimer",
                             "missing field \"TimeBonus\" of GameScoreAndTimer"})
        EXPECT_NE(r.error->find(part), std::string::npos) << part << " in " << *r.error;
}

TEST(Simulation, AnOfferGivenBackAfterAFailedVideoIsAnsweredAgain) {
    // The watch control asks a video of an advertising object that never started, so has none
    // loaded: the first ask fails (VideoFailed, the offer stays) and loads one for the next.
    DataCopy failing("failed-video");
    // Puts an inactive object with its own AdsManager in front of "Ads" and ends by writing the
    // matched text again, so the real one stays as it was.
    failing.Replace("scene/services.json", "{ \"id\": \"Ads\",",
                    "{ \"id\": \"NotStarted\", \"active\": false, \"components\": [ { "
                    "\"type\": \"AdsManager\", \"fields\": { \"VideoSuccess\": "
                    "\"VideoSuccess\", \"VideoFailed\": \"VideoFailed\", \"VideoClosedEarly\": "
                    "\"VideoClosedEarly\" } } ] },\n    { \"id\": \"Ads\",");
    // Only the target object changes: the watch control now asks NotStarted for the video.
    failing.Replace("scene/ui.json",
                    "{ \"object\": \"Ads\", \"component\": \"AdsManager\", \"operation\": "
                    "\"ShowRewardedVideo\" }",
                    "{ \"object\": \"NotStarted\", \"component\": \"AdsManager\", \"operation\": "
                    "\"ShowRewardedVideo\" }");
    auto options = failing.Options();
    options.continueChance = 1;
    RoundResult r = PlayRound(options, "greedy", 4);
    ASSERT_FALSE(r.error) << *r.error;
    // A player that did not answer the returned offer would leave the game waiting until the time
    // limit.
    EXPECT_FALSE(r.cutOff);
    EXPECT_TRUE(r.continueUsed); // the second ask is watched
}

using SimRun = CommandResult;

// The simulator is expected in the same folder as the headless program. The paths are quoted for
// the shell, but arguments goes in as it is, so callers quote what needs it.
SimRun Sim(const std::string& arguments) {
    auto sim = std::filesystem::path(TILEDRIFT_HEADLESS).parent_path() / "tiledrift-sim";
    return RunCommand("'" + sim.string() + "' --data '" + TILEDRIFT_ASSETS + "' " + arguments);
}

TEST(Simulation, CommandLineWritesOneRowPerRoundAndRefusesBadSettings) {
    auto csv = std::filesystem::temp_directory_path() / "tiledrift-sim-test.csv";
    SimRun ok =
        Sim("--model random --model human --rounds 3 --sweep MaxRoundTime=10:20:10 --csv '" +
            csv.string() + "'");
    ASSERT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("rounds a second"), std::string::npos) << ok.output;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "seed,model,setting,value,score,length,collects,misses,powerups_ScoreBonus,"
                    "powerups_TimeBonus,continue_used,cut_off");
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        EXPECT_NE(line.find(",MaxRoundTime,"), std::string::npos) << line;
    }
    // Two models, two values of the sweep (10 and 20) and three rounds of each make 12 rows.
    EXPECT_EQ(rows, 2 * 2 * 3);
    std::filesystem::remove(csv);

    // The sweep from -10 to 1 by 5 gives -10, -5 and 0, all below the minimum of 2. It is listed
    // twice to check both messages: the refusal of a value, and the end of the run because none is
    // left. The limit on rounds counts the whole run, so 10000000 rounds for two models is too
    // many.
    struct Case {
        const char* arguments;
        const char* message;
    } bad[] = {
        {"--set TimeBetweenMoves=0.3", "with TimeBetweenMoves=0.3: MoveDuration must be shorter"},
        {"--set Speed=3", "--set no setting \"Speed\""},
        {"--sweep ChanceOfPowerUp=-10:1:5", "--sweep: refused ChanceOfPowerUp: must be at least 2"},
        {"--sweep ChanceOfPowerUp=-10:1:5", "--sweep: no value of the sweep can be played"},
        {"--model expert", "no model \"expert\""},
        {"--rounds 0", "--rounds needs"},
        {"--time-limit 5", "--time-limit needs seconds from 10 to 86400"},
        {"--rounds 10000000 --model human --model clock", "at most 10000000 rounds a run"},
        {"--rounds 1 --csv /nonexistent-folder/rounds.csv",
         "cannot write /nonexistent-folder/rounds.csv"},
    };
    for (const auto& c : bad) {
        SimRun r = Sim(c.arguments);
        EXPECT_NE(r.status, 0) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
}

TEST(Simulation, ASweepPlaysEveryValueItCanAndNamesTheOthersWithTheirReasons) {
    auto csv = std::filesystem::temp_directory_path() / "tiledrift-sim-sweep.csv";
    // The example of the README: 1.0 leaves a slide no room before the next.
    SimRun r = Sim("--model random --rounds 1 --sweep TimeBetweenMoves=1.0:2.0:0.25 --csv '" +
                   csv.string() + "'");
    // One refused value does not fail the run as long as others can be played.
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("--sweep: refused settings \"GameSettings\" with TimeBetweenMoves=1: "
                            "MoveDuration must be shorter than TimeBetweenMoves"),
              std::string::npos)
        << r.output;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> values;
    while (std::getline(in, line)) {
        auto at = line.find(",TimeBetweenMoves,");
        ASSERT_NE(at, std::string::npos) << line;
        // The searched text is 18 characters long with its commas, so the value starts at at + 18
        // and runs to the next comma. From ",TimeBetweenMoves,1.25," this takes "1.25".
        values.push_back(line.substr(at + 18, line.find(',', at + 18) - at - 18));
    }
    // The sweep has five values; 1.0 was refused and leaves no row.
    EXPECT_EQ(values, (std::vector<std::string>{"1.25", "1.5", "1.75", "2"}));
    std::filesystem::remove(csv);

    // A value outside the field's range is refused the same way.
    SimRun range = Sim("--model random --rounds 1 --sweep ChanceOfPowerUp=0:10:5 --csv /dev/null");
    // Of 0, 5 and 10 only the 0 is refused, so the run still succeeds.
    EXPECT_EQ(range.status, 0) << range.output;
    EXPECT_NE(range.output.find("--sweep: refused ChanceOfPowerUp: must be at least 2"),
              std::string::npos)
        << range.output;
}

TEST(Simulation, ItPlaysOnTheCpusItIsGivenNotOnTheMachinesCount) {
    auto sim = std::filesystem::path(TILEDRIFT_HEADLESS).parent_path() / "tiledrift-sim";
    // taskset has to stand in front of the program, so the command is built here without Sim. It
    // allows the process CPU 0 alone, and the output must then say one thread however many CPUs
    // the machine has; three rounds would give more threads something to do.
    SimRun r = RunCommand("taskset -c 0 '" + sim.string() + "' --data '" + TILEDRIFT_ASSETS +
                          "' --model random --rounds 3 --csv /dev/null");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" on 1 threads"), std::string::npos) << r.output;
}

} // namespace
} // namespace td::test
