#include "app/common/Headless.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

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
    game.Emit({{"dump", game.Dump()}});
    return game.Trace();
}

TEST(Headless, SameSeedAndScriptGiveTheSameTrace) {
    const std::string script = "2 click PlayButton\n4 press 540 960\n5.5 dump\n6 press 300 1200\n";
    auto first = Play(7, script);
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
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.expected);
    }
    std::vector<ScriptStep> steps;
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
    ASSERT_FALSE(ParseScript("0.1 press 12\n", script));
    game.SetScript(script);
    game.RunFrames(10);
    ASSERT_TRUE(game.scriptError);
    EXPECT_EQ(*game.scriptError, "script line 1: press takes X Y");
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
    EXPECT_EQ(*game.scriptError, "script line 2: unknown command \"c\x93\x96\"");
    std::string trace;
    for (auto& line : game.Trace())
        trace += line + "\n";
    EXPECT_NE(trace.find("\"click\":\"Play\xEF\xBF\xBD\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("unknown command \\\"c\xEF\xBF\xBD\xEF\xBF\xBD\\\""), std::string::npos)
        << trace;
}

} // namespace
} // namespace td::test
