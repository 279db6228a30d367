/*
 * Drives HeadlessGame with timed text scripts and judges it by what it leaves behind: the JSON
 * lines of its trace, its clock, its stored preferences and its script error. The usual order is
 * options, Load, ParseScript, SetScript, then frames through RunFrames, RunUntil or Step, with
 * steps carried out as the clock reaches their times. Malformed text fails in ParseScript, while a
 * well-formed step with the wrong arguments fails during the run and shows in scriptError.
 * LinesWith picks out the trace lines that carry a given key, so tests can look at clicks, presses
 * or dumps alone.
 */
#include "app/common/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

// Uses EXPECT throughout, since gtest's ASSERT macros need a function returning void. The trace is
// returned by value, so it outlives the game made here.
std::vector<std::string> Play(std::uint64_t seed, const std::string& scriptText) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.seed = seed;
    HeadlessGame game(options);
    auto error = game.Load();
    EXPECT_FALSE(error) << *error;
    std::vector<ScriptStep> script;
    EXPECT_FALSE(ParseScript(scriptText, script));
    game.SetScript(script);
    game.RunUntil(12);
    // The closing dump puts the state at 12 seconds into the trace, so comparing two traces also
    // compares where the games ended up.
    game.Emit({{"dump", game.Dump()}});
    return game.Trace();
}

TEST(Headless, SameSeedAndScriptGiveTheSameTrace) {
    const std::string script = "2 click PlayButton\n4 press 540 960\n5.5 dump\n6 press 300 1200\n";
    auto first = Play(7, script);
    // Two empty traces would be equal as well, so the comparison below proves something only if
    // lines were written.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, Play(7, script));
}

TEST(Headless, BadScriptsAreClearErrors) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 press 1 2\nsoon click X\n", "script line 2: \"soon\" is not a time in seconds"},
        {"2 dump\n1 dump\n", "script line 2: steps must be in time order"},
        {"-1 dump\n", "script line 1: \"-1\" is not a time in seconds"},
        {"1\n", "script line 1: a command must follow the time"},
    };
    for (auto& c : cases) {
        std::vector<ScriptStep> steps;
        auto error = ParseScript(c.text, steps);
        // Stops here if there is no error, because the next line dereferences it.
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.expected);
    }
    std::vector<ScriptStep> steps;
    // The comment line and the blank line give no step, and the trailing comment is cut off before
    // the arguments are split: one step remains, with the two arguments 10 and 20.
    EXPECT_FALSE(ParseScript("# a comment\n\n0.5 press 10 20 # trailing\n", steps));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].args, (std::vector<std::string>{"10", "20"}));
}

TEST(Headless, AStepThatCannotBeCarriedOutIsReported) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    HeadlessGame game(options);
    ASSERT_FALSE(game.Load());
    std::vector<ScriptStep> script;
    // The parser accepts a press with one number; how many arguments a command takes is checked
    // when the step is carried out.
    ASSERT_FALSE(ParseScript("0.1 press 12\n", script));
    game.SetScript(script);
    // At 30 frames a second ten frames are a third of a second, enough to pass the step at 0.1.
    game.RunFrames(10);
    ASSERT_TRUE(game.scriptError);
    EXPECT_EQ(*game.scriptError, "script line 1: press takes X Y");
}

HeadlessGame::Options ShippedGame(std::uint64_t seed = 1, bool testAds = false) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.seed = seed;
    options.testAds = testAds;
    return options;
}

// Parses each trace line and keeps, in trace order, those with the key at their top level. The
// results are copies, so they stay valid while the game plays on. A line that is not JSON throws
// and fails the test.
std::vector<nlohmann::json> LinesWith(const HeadlessGame& game, const std::string& key) {
    std::vector<nlohmann::json> lines;
    for (auto& text : game.Trace())
        if (auto line = nlohmann::json::parse(text); line.contains(key)) lines.push_back(line);
    return lines;
}

// Two games in one process own their event traces and script commands: played frame by frame
// in turn, each traces what it traces alone.
TEST(Headless, TwoGamesPlayedInTurnTraceAsTheyDoAlone) {
    struct Game {
        std::uint64_t seed;
        bool testAds;
        const char* script;
    } games[] = {
        {3, true, "2 click PlayButton\n4 tap 2 2\n6 tap 5 7\n8 tap 0 4\n35 click WatchButton\n"},
        {8, false, "2 click PlayButton\n3 tap 1 1\n3.5 tap 4 4\n9 dump\n33 click DeclineButton\n"},
    };
    // Returns the game behind a pointer so that two loaded games can be alive at once and be
    // stepped in turn.
    auto make = [](const Game& g) {
        auto game = std::make_unique<HeadlessGame>(ShippedGame(g.seed, g.testAds));
        EXPECT_FALSE(game->Load());
        std::vector<ScriptStep> script;
        EXPECT_FALSE(ParseScript(g.script, script));
        game->SetScript(script);
        return game;
    };
    // 40 seconds at 30 frames a second, which leaves five seconds after the last step, the click
    // at 35.
    const int frames = 40 * 30;
    std::vector<std::vector<std::string>> alone;
    for (const Game& g : games) {
        auto game = make(g);
        game->RunFrames(frames);
        ASSERT_FALSE(game->scriptError) << *game->scriptError;
        alone.push_back(game->Trace());
    }
    auto first = make(games[0]);
    auto second = make(games[1]);
    // Neither script uses this command, so adding it leaves the first game's trace as it was; its
    // absence from the second game shows that the command tables are separate.
    first->Commands()["mark"] = [](HeadlessGame& game, const ScriptStep&) {
        game.Emit({{"mark", true}});
        return std::optional<std::string>();
    };
    EXPECT_EQ(second->Commands().count("mark"), 0u);
    // One frame each in turn: state shared between the games would carry over here and make a
    // trace differ from the one made alone.
    for (int i = 0; i < frames; ++i) {
        first->Step();
        second->Step();
    }
    EXPECT_EQ(first->Trace(), alone[0]);
    EXPECT_EQ(second->Trace(), alone[1]);
    EXPECT_FALSE(LinesWith(*first, "event").empty());
    EXPECT_FALSE(LinesWith(*second, "event").empty());
}

TEST(Headless, ScriptTimesRunOnWhileTheGameIsInTheBackground) {
    HeadlessGame game(ShippedGame());
    ASSERT_FALSE(game.Load());
    std::vector<ScriptStep> script;
    // The round comes back paused: game time stands until Resume.
    ASSERT_FALSE(ParseScript(
        "1.7 click PlayButton\n10 background\n20 foreground\n20 click ResumeButton\n", script));
    game.SetScript(script);
    // 630 frames at 30 a second take the script clock to 21, one second past the return and the
    // click on Resume, which share the time 20 and run in script order.
    game.RunFrames(21 * 30); // bounded: a clock that stood still would never reach 20
    auto back = LinesWith(game, "foreground");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["frame"], 600);
    // Game time stood still for the ten seconds in the background.
    EXPECT_NEAR(back[0]["t"].get<double>(), 10, 1e-4);
    // The clock is at 21 and ten of those seconds did not count, so game time is 11.
    EXPECT_NEAR(game.GetScene().Time().time, 11, 1e-4);
    // RunUntil measures the script clock, not game time: stopping at 25 leaves game time ten
    // seconds behind, at 15.
    game.RunUntil(25);
    EXPECT_NEAR(game.Clock(), 25, 1e-4);
    EXPECT_NEAR(game.GetScene().Time().time, 15, 1e-4);
}

TEST(Headless, InputDoesNotReachTheGameWhileATestAdvertPlays) {
    HeadlessGame game(ShippedGame(3, true));
    ASSERT_FALSE(game.Load());
    std::vector<ScriptStep> script;
    // The continue offer is up at 33.5; the advert plays from then until 35.5.
    ASSERT_FALSE(ParseScript("1.7 click PlayButton\n1.9 press 540 960\n5 tap 2 3\n"
                             "33.5 click WatchButton\n34 click DeclineButton\n34.1 tap 2 3\n"
                             "34.2 press 540 960\n37 dump\n",
                             script));
    game.SetScript(script);
    game.RunUntil(37.1);
    ASSERT_FALSE(game.scriptError);
    auto clicks = LinesWith(game, "click");
    // The click on DeclineButton is traced although the advert keeps it from the game; a blocked
    // input leaves a line saying so.
    ASSERT_EQ(clicks.size(), 3u);
    // An input that got through may lack the "blocked" key, so a missing key is read as false.
    EXPECT_EQ(clicks[0].value("blocked", false), false);
    EXPECT_EQ(clicks[1].value("blocked", false), false);
    EXPECT_EQ(clicks[2]["click"], "DeclineButton");
    EXPECT_EQ(clicks[2]["accepted"], false);
    EXPECT_EQ(clicks[2]["blocked"], true);
    auto presses = LinesWith(game, "press");
    // A tap is traced under "press" too: the press at 1.9 and the tap at 5 come before the advert,
    // the tap at 34.1 and the press at 34.2 during it, hence blocked from index 2 on.
    ASSERT_EQ(presses.size(), 4u);
    for (std::size_t i = 0; i < presses.size(); ++i)
        EXPECT_EQ(presses[i].value("blocked", false), i >= 2) << presses[i];
    // The declined offer never happened: the advert's reward continued the round.
    auto dump = LinesWith(game, "dump").back()["dump"]["round"];
    EXPECT_EQ(dump["clockRunning"], true);
    EXPECT_EQ(LinesWith(game, "testAdvert").size(), 2u);
}

TEST(Headless, TheShippedExampleScriptPlaysAsItsCommentsSay) {
    std::ifstream in(std::string(TILEDRIFT_ASSETS) + "/../examples/play.txt");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptStep> script;
    ASSERT_FALSE(ParseScript(text.str(), script));
    HeadlessGame game(ShippedGame(7));
    ASSERT_FALSE(game.Load());
    game.SetScript(script);
    game.RunUntil(40);
    ASSERT_FALSE(game.scriptError) << *game.scriptError;
    auto scores = LinesWith(game, "event");
    // Each event becomes its name and number in one string, so a single comparison checks kind,
    // value and order together.
    std::vector<std::string> raised;
    for (auto& line : scores)
        if (line["event"] == "AddScore" || line["event"] == "Missclick" ||
            line["event"] == "GameOver")
            raised.push_back(line["event"].get<std::string>() + " " +
                             std::to_string(line["payload"]["sentInt"].get<int>()));
    EXPECT_EQ(raised, (std::vector<std::string>{"AddScore 4", "Missclick 0", "GameOver 4"}));
    EXPECT_EQ(game.Prefs().GetInt("HighScore"), 4);
}

TEST(Headless, BytesThatAreNotUtf8InAScriptAreTracedReplaced) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    HeadlessGame game(options);
    ASSERT_FALSE(game.Load());
    std::vector<ScriptStep> script;
    ASSERT_FALSE(ParseScript("0.1 click Play\xff\n0.2 c\x93\x96 x\n", script));
    game.SetScript(script);
    game.RunFrames(10);
    ASSERT_TRUE(game.scriptError);
    // The error itself keeps the raw bytes; the replacement happens on the way into the trace.
    EXPECT_EQ(*game.scriptError, "script line 2: unknown command \"c\x93\x96\"");
    std::string trace;
    for (auto& line : game.Trace())
        trace += line + "\n";
    // EF BF BD is U+FFFD, the replacement character. Each bad byte becomes one of its own, so the
    // two in the command give two.
    EXPECT_NE(trace.find("\"click\":\"Play\xEF\xBF\xBD\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("unknown command \\\"c\xEF\xBF\xBD\xEF\xBF\xBD\\\""), std::string::npos)
        << trace;
}

// A long run holds neither its script nor its trace: the steps are read as they come due, the
// lines leave as they are made, and the recording audio keeps only its latest calls.
TEST(Headless, ALongRunHoldsNeitherItsScriptNorItsTrace) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.keepTrace = false;
    HeadlessGame game(options);
    ASSERT_FALSE(game.Load());
    std::vector<std::string> streamed;
    game.traceSink = [&](const std::string& line) { streamed.push_back(line); };
    std::istringstream text("1.7 click PlayButton\n2 press 540 960\n# later\n30 dump\n");
    ScriptReader reader(text);
    std::vector<double> read; // the times of the steps read so far
    // The game pulls steps from here one at a time, and false ends the script. Noting the times
    // shows how far ahead it reads.
    game.SetScriptSource([&](ScriptStep& step) {
        if (!reader.Next(step)) return false;
        read.push_back(step.time);
        return true;
    });
    game.RunUntil(5);
    // At 5 seconds the steps at 1.7 and 2 have run. The step at 30 had to be read to learn that it
    // is not yet due, and it waits.
    EXPECT_EQ(read, (std::vector<double>{1.7, 2, 30})); // the one after the last due, no more
    EXPECT_TRUE(game.Trace().empty());
    EXPECT_EQ(std::count_if(streamed.begin(), streamed.end(),
                            [](const std::string& l) { return l.find("\"click\"") != l.npos; }),
              1);
    EXPECT_FALSE(game.scriptError);

    RecordingAudio audio;
    for (std::size_t i = 0; i < 5 * RecordingAudio::kKeptCalls; ++i)
        audio.Play("g", std::to_string(i), 1, std::nullopt);
    EXPECT_GE(audio.Calls().size(), RecordingAudio::kKeptCalls);
    // The upper bound leaves room for dropping old calls in batches, while the lower one makes
    // sure that at least kKeptCalls remain. The last call must be the newest, numbered from 0.
    EXPECT_LE(audio.Calls().size(), 2 * RecordingAudio::kKeptCalls);
    EXPECT_EQ(audio.Calls().back().variation, std::to_string(5 * RecordingAudio::kKeptCalls - 1));
}

} // namespace
} // namespace td::test
