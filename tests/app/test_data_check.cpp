// The designer's data check, as a designer runs it: tiledrift-headless --check DIR.

#include "support/Places.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

using Outcome = CommandResult;

// Runs the real program as a separate process and returns its exit status and output. The single
// quotes keep a path with spaces in it together as one argument.
Outcome Check(const fs::path& folder) {
    return RunCommand(std::string("'") + TILEDRIFT_HEADLESS + "' --check '" + folder.string() +
                      "'");
}

/// A copy of the shipped data in which one file's text has one piece replaced.
struct BrokenCopy {
    // Made from the name alone, so two copies alive at once need different names: the constructor
    // deletes whatever is already there.
    fs::path dir;
    BrokenCopy(const std::string& name, const std::string& file, const std::string& from,
               const std::string& to)
        : dir(fs::temp_directory_path() / ("tiledrift-check-" + name)) {
        // A run that was cut short may have left its folder behind, and the plain recursive copy
        // below fails on files that already exist.
        fs::remove_all(dir);
        fs::copy(TILEDRIFT_ASSETS, dir, fs::copy_options::recursive);
        if (file.empty()) return;
        std::stringstream text;
        text << std::ifstream(dir / file).rdbuf();
        std::string s = text.str();
        auto at = s.find(from);
        // A constructor cannot use ASSERT, which returns a value-less failure from a test body, so
        // the missing text is reported here and the replacement is guarded separately: replace()
        // at npos would throw. Only the first occurrence is changed.
        EXPECT_NE(at, std::string::npos) << file << " has no " << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the check is started on the folder.
        std::ofstream(dir / file, std::ios::trunc) << s;
    }
    // The folder goes with the object, so a copy must stay in scope until its check has run.
    ~BrokenCopy() { fs::remove_all(dir); }
};

TEST(DataCheck, TheShippedDataIsGood) {
    Outcome r = Check(TILEDRIFT_ASSETS);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(
        std::regex_search(r.output, std::regex(": the data is good \\(checked in \\d+ ms\\)")))
        << r.output;
}

TEST(DataCheck, EachErrorNamesItsFilePlaceAndCause) {
    struct Case {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        const char* expected; // after the copy's folder
    } cases[] = {
        {"range", "settings.json", "\"ChanceOfPowerUp\": 30", "\"ChanceOfPowerUp\": 0",
         "/settings.json: /GameSettings/ChanceOfPowerUp: "},
        {"kind", "kinds.json", "\"sprite\": \"tile_blue\"", "\"sprite\": \"tile_blu\"",
         "/kinds.json: /Blue/sprite: "},
        {"scene", "scene/ui.json", "\"operation\": \"TransitionFromMainMenuToGame\"",
         "\"operation\": \"TransitionToGame\"", "/scene/ui.json: /"},
        {"json", "events.json", "\"StartGame\": {},", "\"StartGame\": {}", "/events.json:"},
        // A link the round needs: without it the round would never end.
        {"link", "scene/ui.json", "\"TimeOver\": \"TimeOver\", ", "", "/scene/ui.json: /objects/"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy and breaks one thing, so an error found below comes
        // from that change alone.
        BrokenCopy copy(c.name, c.file, c.from, c.to);
        Outcome r = Check(copy.dir);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
        // Only the file and the place are compared, not the wording of the cause. For the broken
        // JSON the expected text ends after the file name, with no place inside the data.
        EXPECT_NE(PathOnly(r.output).find(copy.dir.string() + c.expected), std::string::npos)
            << c.name << ": " << r.output;
        // The count is left open because one change may lead to more than one error.
        EXPECT_TRUE(
            std::regex_search(r.output, std::regex("\\d+ errors? \\(checked in \\d+ ms\\)")))
            << c.name << ": " << r.output;
    }
    // Faults in several files: every one is reported, not only the first.
    BrokenCopy several("several", "settings.json", "\"ChanceOfPowerUp\": 30",
                       "\"ChanceOfPowerUp\": 0");
    {
        std::stringstream text;
        text << std::ifstream(several.dir / "kinds.json").rdbuf();
        std::string s = text.str();
        // The 11 is the length of "tile_blue" with its two quotes: nine letters and signs plus
        // two. Unlike the constructor, this does not look for npos first; if the text were gone,
        // replace() would throw and fail the test.
        s.replace(s.find("\"tile_blue\""), 11, "\"tile_blu\"");
        std::ofstream(several.dir / "kinds.json", std::ios::trunc) << s;
    }
    Outcome r = Check(several.dir);
    EXPECT_EQ(r.status, 1) << r.output;
    // Here the total is exact: one error for the range and one for the sprite, each in its own
    // file.
    for (const char* place : {"/settings.json: /GameSettings/ChanceOfPowerUp: ",
                              "/kinds.json: /Blue/sprite: ", ": 2 errors (checked in "})
        EXPECT_NE(r.output.find(place), std::string::npos) << place << ": " << r.output;

    // A folder that does not exist ends with the same status 1 as bad data, so the message is what
    // tells the two apart.
    Outcome missing = Check(fs::temp_directory_path() / "tiledrift-check-no-such-folder");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("not a data folder"), std::string::npos) << missing.output;
}

} // namespace
} // namespace td::test
