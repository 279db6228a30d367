// The flags the programs share: what they take, and what each refuses with which words.

#include "app/common/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace td::test {
namespace {

namespace fs = std::filesystem;

// Every shared flag switched on, which is what a test gets unless it passes its own set. A set
// written as {.seed = true} keeps the defaults for the rest, and the first test expects those to
// be off.
constexpr SharedFlags::Takes kAll{.data = true, .seed = true, .pref = true, .record = true};

// What one pass over a command line left behind. An entry of others need not start with dashes:
// the value of a flag nobody took comes round as the next argument and is recorded too.
struct Read {
    std::vector<CommandLine::Shared> results; // one a flag
    std::vector<std::string> others;          // the flags that were not shared ones
    SharedFlags flags;
    std::string errors;
};

// Runs the loop a program would run: step to the next argument, offer it to the shared flags, note
// the answer. The arguments are taken by value because argv needs writable char pointers, and
// these point into strings that live until the function returns. There is no closing null pointer
// in argv, so the count passed along is what bounds it.
Read ReadLine(std::vector<std::string> arguments, SharedFlags::Takes takes = kAll) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& a : arguments)
        argv.push_back(a.data());
    std::ostringstream errors;
    Read read;
    CommandLine line("prog", int(argv.size()), argv.data(), takes, errors);
    while (line.Next()) {
        read.results.push_back(line.TakeShared(read.flags));
        if (read.results.back() == CommandLine::Shared::No) read.others.push_back(line.Flag());
        // A refusal ends the reading, so when there is one it is the last result. The refusal test
        // looks only at results.back() and depends on this.
        if (read.results.back() == CommandLine::Shared::Refused) break;
    }
    // The stream is copied out at the end, once all messages are in it; the parser writes to it
    // while the loop runs.
    read.errors = errors.str();
    return read;
}

TEST(SharedFlags, SharedFlagsAreTakenWithTheirValues) {
    // The seed is the largest one accepted, 2^63 - 1, and A's last value is the largest 32-bit
    // one. A is given twice, first -5 and then 2147483647: the later value replaces the earlier,
    // so two entries remain in prefs.
    Read r =
        ReadLine({"--data", "some/dir", "--seed", "9223372036854775807", "--pref", "A=-5", "--pref",
                  "B=7", "--pref", "A=2147483647", "--record", "out.rec", "--window", "540x960"});
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.flags.data, fs::path("some/dir"));
    EXPECT_EQ(r.flags.seed, 9223372036854775807ull);
    EXPECT_EQ(r.flags.prefs, (std::map<std::string, std::int32_t>{{"A", 2147483647}, {"B", 7}}));
    EXPECT_EQ(r.flags.record, fs::path("out.rec"));
    // The program's own flag and its value are left to it.
    EXPECT_EQ(r.others, (std::vector<std::string>{"--window", "540x960"}));

    // A flag the program does not take is its own to refuse, value and all.
    Read seedOnly = ReadLine({"--data", "x", "--seed", "3"}, {.seed = true});
    // With only the seed taken, "--data" is answered with No and its value is not consumed, so "x"
    // turns up as an argument of its own. Reading still goes on to "--seed 3".
    EXPECT_EQ(seedOnly.others, (std::vector<std::string>{"--data", "x"}));
    EXPECT_EQ(seedOnly.flags.seed, 3u);
    EXPECT_FALSE(seedOnly.flags.data);
}

TEST(SharedFlags, RefusalsSayWhatAndPointToTheHelp) {
    // A folder that certainly exists, for the case where --record is given a folder in place of a
    // file.
    const std::string folder = fs::temp_directory_path().string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--data"}, "--data needs a folder"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--seed"}, "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"--seed", "-3"}, "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"--seed", "12x"}, "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"--seed", ""}, "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"--seed", "9223372036854775808"},
         "--seed needs a whole number from 0 to 9223372036854775807"},
        {{"--pref"}, "--pref needs KEY=VALUE"},
        {{"--pref", "HighScore"}, "--pref needs KEY=VALUE"},
        {{"--pref", "=5"}, "--pref needs KEY=VALUE"},
        {{"--pref", "HighScore="}, "--pref HighScore needs a 32-bit whole number"},
        {{"--pref", "HighScore=lots"}, "--pref HighScore needs a 32-bit whole number"},
        {{"--pref", "HighScore=2147483648"}, "--pref HighScore needs a 32-bit whole number"},
        {{"--record"}, "--record needs the file to write"},
        {{"--record", ""}, "--record needs the file to write"},
        {{"--record", folder}, "--record: \"" + folder + "\" is a folder"},
        // What came before a refusal does not make it pass.
        {{"--seed", "4", "--seed", "x"}, "--seed needs a whole number"},
    };
    for (const Case& c : cases) {
        Read r = ReadLine(c.arguments);
        // Stops here if nothing was read, since back() on an empty vector is undefined.
        ASSERT_FALSE(r.results.empty());
        EXPECT_EQ(r.results.back(), CommandLine::Shared::Refused) << c.arguments[0];
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. The expected text may therefore be shorter than the real message, as in the
        // last case, which leaves out the range.
        EXPECT_EQ(r.errors.rfind("prog: " + c.message, 0), 0u) << r.errors;
        EXPECT_NE(r.errors.find("\n(see prog --help)\n"), std::string::npos) << r.errors;
    }
}

TEST(SharedFlags, AnUnknownFlagIsRefusedByName) {
    std::vector<char*> argv{const_cast<char*>("prog"), const_cast<char*>("--bogus")};
    std::ostringstream errors;
    CommandLine line("prog", 2, argv.data(), kAll, errors);
    SharedFlags flags;
    ASSERT_TRUE(line.Next());
    // No by itself writes nothing that this test would accept: the whole error text compared below
    // has a single message, the one from Unknown().
    EXPECT_EQ(line.TakeShared(flags), CommandLine::Shared::No);
    EXPECT_EQ(line.Unknown(), kBadCommandLine);
    EXPECT_EQ(errors.str(), "prog: unknown option \"--bogus\"\n(see prog --help)\n");
    // The unknown flag was used up by the first Next(), so reporting it does not leave it to be
    // read again.
    EXPECT_FALSE(line.Next());
}

} // namespace
} // namespace td::test
