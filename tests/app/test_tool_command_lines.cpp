// The designers' tools as a designer runs them: what their command lines refuse, and the one
// exit status they share for data that cannot be loaded.

#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace td::test {
namespace {

namespace fs = std::filesystem;

// Runs the command-line programs as separate processes and checks their exit status and printed
// text. RunTool looks for each program in the directory that holds TILEDRIFT_HEADLESS and passes
// the line to RunCommand under "timeout 60", so a program that never ends fails a status check
// instead of hanging the suite. The tests expect 2 for a refused command line, 1 for data that
// cannot be loaded and 0 for a finished run. Arguments go to the shell as they are written, so
// callers put their own quotes around paths and empty values.
CommandResult RunTool(const std::string& tool, const std::string& arguments) {
    fs::path program = fs::path(TILEDRIFT_HEADLESS).parent_path() / tool;
    return RunCommand("timeout 60 '" + program.string() + "' " + arguments);
}

TEST(ToolCommandLines, ValuesThatCannotBeRunAreRefused) {
    // The temporary directory exists, so naming it as a file tests the folder check and not the
    // one for a missing path.
    const std::string folder = fs::temp_directory_path().string();
    struct Case {
        const char* tool;
        std::string arguments;
        std::string message;
    } cases[] = {
        // A step that rounds to nothing, or a second cut into a billion frames, never ends.
        {"tiledrift-headless", "--dt 1e-300", "--dt needs a time step in seconds, from 0.001 to 1"},
        {"tiledrift-headless", "--dt 1e-9 --seconds 1", "--dt needs a time step"},
        {"tiledrift-headless", "--dt 0", "--dt needs a time step"},
        {"tiledrift-headless", "--replay ''", "--replay needs a file name, not an empty one"},
        {"tiledrift-headless", "--script ''", "--script needs a file name, not an empty one"},
        {"tiledrift-headless", "--script '" + folder + "'",
         "--script: \"" + folder + "\" is a folder"},
        {"tiledrift-headless", "--trace ''", "--trace needs a file name, not an empty one"},
        {"tiledrift-headless", "--trace '" + folder + "'",
         "--trace: \"" + folder + "\" is a folder"},
        {"tiledrift-sim", "--csv ''", "--csv needs a file name, not an empty one"},
        // Every row's seed must be one that --seed takes again.
        {"tiledrift-sim", "--seed 9223372036854775807 --rounds 3",
         "--seed 9223372036854775807 with --rounds 3 would play seeds past "
         "9223372036854775807; start at 9223372036854775805 at most"},
    };
    for (const auto& c : cases) {
        CommandResult r = RunTool(c.tool, c.arguments);
        EXPECT_EQ(r.status, 2) << c.tool << " " << c.arguments << "\n" << r.output;
        // The message may stand anywhere in the output, which lets some rows give only its
        // beginning.
        EXPECT_NE(r.output.find(c.message), std::string::npos)
            << c.tool << " " << c.arguments << "\n"
            << r.output;
    }
    // The accepted neighbour of the refused row above: three rounds from 9223372036854775805 use
    // the seeds ending in 805, 806 and 807, and the last is the largest signed 64-bit number.
    CommandResult last = RunTool("tiledrift-sim", std::string("--data '") + TILEDRIFT_ASSETS +
                                                      "' --seed 9223372036854775805 --rounds 3 "
                                                      "--threads 1 --model random");
    EXPECT_EQ(last.status, 0) << last.output;
    // The leading line break ties the seed to the start of a row, so the match shows that the
    // third round was played with the largest seed.
    EXPECT_NE(last.output.find("\n9223372036854775807,random,"), std::string::npos) << last.output;
}

// The flags the programs share are refused in the same words and with the same status by each.
TEST(ToolCommandLines, SharedFlagsAreRefusedAlikeInEveryProgram) {
    struct Case {
        std::vector<const char*> tools;
        const char* arguments;
        const char* message;
    } cases[] = {
        {{"tiledrift", "tiledrift-headless", "tiledrift-sim"},
         "--seed -3",
         "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"tiledrift", "tiledrift-headless", "tiledrift-sim"},
         "--data ''",
         "--data needs a folder"},
        {{"tiledrift", "tiledrift-headless"},
         "--pref HighScore=lots",
         "--pref HighScore needs a 32-bit whole number"},
        {{"tiledrift", "tiledrift-headless", "tiledrift-sim"},
         "--bogus",
         "unknown option \"--bogus\""},
        // Not every program takes every shared flag.
        {{"tiledrift-sim"}, "--pref HighScore=1", "unknown option \"--pref\""},
        {{"tiledrift-headless", "tiledrift-sim"}, "--record x", "unknown option \"--record\""},
    };
    for (const auto& c : cases)
        for (const std::string tool : c.tools) {
            // Only the program with a window may be absent. For the other two a missing binary
            // fails the status check below.
            if (tool == "tiledrift" &&
                !fs::exists(fs::path(TILEDRIFT_HEADLESS).parent_path() / tool))
                continue; // built without SDL
            CommandResult r = RunTool(tool, c.arguments);
            EXPECT_EQ(r.status, 2) << tool << " " << c.arguments << "\n" << r.output;
            // Here the message must fill its line: the program's name stands before it, and a line
            // break and the help hint follow at once. For example, "tiledrift-sim: --data needs a
            // folder" is followed by "(see tiledrift-sim --help)".
            EXPECT_NE(r.output.find(tool + ": " + c.message + "\n(see " + tool + " --help)"),
                      std::string::npos)
                << tool << " " << c.arguments << "\n"
                << r.output;
        }
}

TEST(ToolCommandLines, DataThatCannotBeLoadedExitsOneInEveryTool) {
    // The folder is never created here; the test relies on no such name being present in the
    // temporary directory.
    const std::string missing =
        "--data '" + (fs::temp_directory_path() / "no-such-data").string() + "'";
    for (const char* tool : {"tiledrift-headless", "tiledrift-sim"}) {
        CommandResult r = RunTool(tool, missing);
        EXPECT_EQ(r.status, 1) << tool << "\n" << r.output;
        // The help text must state the same meaning of status 1 that the run above has just shown,
        // so a change to the status has to change both.
        CommandResult help = RunTool(tool, "--help");
        EXPECT_NE(help.output.find("Exit status: 0 "), std::string::npos) << tool;
        EXPECT_NE(help.output.find("1 when the data cannot be loaded"), std::string::npos) << tool;
    }
}

} // namespace
} // namespace td::test
