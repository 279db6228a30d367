// What a designer reads when the data is wrong: the place by names and by path, the value
// found as it was written, a near name when one was meant, and every fault of a file at once.

#include "app/common/GameApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// The shipped data with pieces of text replaced, and every error a check finds in it.
struct EditedCopy {
    fs::path dir;
    // The name alone picks the folder, so two copies alive at once need different names. An old
    // folder is removed first because the copy doesn't overwrite existing files.
    explicit EditedCopy(const std::string& name)
        : dir(fs::temp_directory_path() / ("tiledrift-messages-" + name)) {
        fs::remove_all(dir);
        fs::copy(TILEDRIFT_ASSETS, dir, fs::copy_options::recursive);
    }
    // Runs as well when a failed ASSERT returns from the test early, so no folder is left behind.
    ~EditedCopy() { fs::remove_all(dir); }
    // Changes the first match only. The file is read anew on each call, so several edits to one
    // file add up.
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::stringstream text;
        text << std::ifstream(dir / file).rdbuf();
        std::string s = text.str();
        auto at = s.find(from);
        // Guards against an edit that silently changes nothing once the shipped data moves on. A
        // failure here returns from Replace only; the calling test carries on with the file
        // unedited.
        ASSERT_NE(at, std::string::npos) << file << " has no " << from;
        s.replace(at, from.size(), to);
        std::ofstream(dir / file, std::ios::trunc) << s;
    }
    // Checks the whole folder, so errors that an edit causes in other files are counted too.
    std::vector<std::string> Errors() const { return CheckGameData(dir); }
};

// The search is on plain text, not parsed JSON: spacing and quotes must match the shipped file
// exactly. The quotes in "tile_blue" also keep it from matching inside a longer name.
struct Edit {
    const char* file;
    const char* from;
    const char* to;
};

// Each case breaks a fresh copy and states the errors it must give. In "as-written", for example,
// MoveDuration goes from 0.5 to 1.4 against a TimeBetweenMoves of 1.5: the gap shrinks from 1.0 s
// to 0.1 s, below the 0.67 s required.
TEST(DataMessages, SayWhereByNamesWhatWasFoundAndWhatWasMeant) {
    struct Case {
        // Also the folder's suffix and the label in failures; "far-name" switches on an extra
        // check below.
        const char* name;
        std::vector<Edit> edits;
        std::vector<std::string> expected; // each after the copy's folder, in order
    } cases[] = {
        {"board-width",
         {{"scene/board.json", "\"Width\": 6", "\"Width\": 100"}},
         {"/scene/board.json: Board/BoardBuilder/Width (/objects/0/components/0/fields/Width): "
          "must be at most 64 (range 1 to 64), found 100"}},
        {"colour-channel",
         {{"kinds.json", "[58, 160, 236, 255]", "[58, 160, 236, 256]"}},
         {"/kinds.json: /Blue/color/3: colour channels are whole numbers from 0 to 255, found "
          "256"}},
        {"as-written",
         {{"settings.json", "\"MoveDuration\": 0.5", "\"MoveDuration\": 1.4"}},
         {"/settings.json: /GameSettings: MoveDuration must be shorter than TimeBetweenMoves by "
          "at least 0.67 s (two of the longest frames the game runs), found 1.4 and 1.5"}},
        {"near-sprite",
         {{"kinds.json", "\"tile_blue\"", "\"tile_blu\""}},
         {"/kinds.json: /Blue/sprite: no asset \"tile_blu\" of kind Sprite (did you mean "
          "\"tile_blue\"?)"}},
        {"near-kind",
         {{"scene/board.json", "\"Orange\", \"Pink\"", "\"Ornage\", \"Pink\""}},
         {"/scene/board.json: Board/MatchModeRectRectangle/defaultCells/1 "
          "(/objects/0/components/1/fields/defaultCells/1): no asset \"Ornage\" of kind GameCell "
          "(did you mean \"Orange\"?)"}},
        {"near-sound",
         {{"scene/ui.json", "\"variation\": \"swoosh_interface & icons\"",
           "\"variation\": \"swoosh_interface & icon\""}},
         {"(did you mean \"swoosh_interface & icons\"?)"}},
        {"near-field",
         {{"settings.json", "\"MaxRoundTime\"", "\"MaxRoundTme\""}},
         {"/settings.json: /GameSettings/MaxRoundTme: unknown member \"MaxRoundTme\" (did you "
          "mean \"MaxRoundTime\"?)"}},
        {"wrong-type",
         {{"scene/board.json", "\"Height\": 8", "\"Height\": 8.5"},
          {"scene/board.json", "\"processTaps\": true", "\"processTaps\": \"yes\""}},
         {"/scene/board.json: Board/BoardBuilder/Height (/objects/0/components/0/fields/Height): "
          "expected a whole number, found a number (8.5)",
          "/scene/board.json: Board/BoardBuilder/processTaps "
          "(/objects/0/components/0/fields/processTaps): expected true or false, found a string "
          "(\"yes\")"}},
        {"far-name",
         {{"kinds.json", "\"tile_blue\"", "\"banana\""}},
         {"/kinds.json: /Blue/sprite: no asset \"banana\" of kind Sprite"}},
        {"one-pass",
         {{"settings.json", "\"MoveDuration\": 0.5", "\"MoveDuration\": 1.4"},
          {"settings.json", "\"ChanceOfPowerUp\": 30", "\"ChanceOfPowerUp\": 0"}},
         {"/settings.json: /GameSettings/ChanceOfPowerUp: must be at least 2",
          "/settings.json: /GameSettings: MoveDuration must be shorter than TimeBetweenMoves"}},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so each case starts from unedited data and its folder is gone
        // before the next one begins.
        EditedCopy copy(c.name);
        for (const Edit& e : c.edits)
            copy.Replace(e.file, e.from, e.to);
        std::vector<std::string> errors = copy.Errors();
        // Must be an ASSERT: the loop below indexes both lists by the same i, and a missing or
        // surplus error is itself a failure.
        ASSERT_EQ(errors.size(), c.expected.size())
            << c.name << ": " << ::testing::PrintToString(errors);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            const std::string& want = c.expected[i];
            // A leading slash means the error must begin with the copy's folder plus this text;
            // rfind from position 0 can match only at the start. Other texts, such as the hint in
            // "near-sound", may stand anywhere. In both forms the error may go on after the match.
            bool found = want.front() == '/'
                             ? errors[i].rfind(copy.dir.generic_string() + want, 0) == 0
                             : errors[i].find(want) != std::string::npos;
            EXPECT_TRUE(found) << c.name << "\ngot:  " << errors[i] << "\nwant: " << want;
        }
        // The prefix match above would still pass with a hint added at the end, so its absence is
        // checked here: "banana" is too far from any sprite name to suggest one.
        if (std::string(c.name) == "far-name") {
            EXPECT_EQ(errors[0].find("did you mean"), std::string::npos) << errors[0];
        }
    }
}

} // namespace
} // namespace td::test
