// Texts the player reads that name a setting show its value, so a changed setting changes
// what the screen says.

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "engine/anim/Effects.h"
#include "engine/ui/UI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// The shipped game with one setting changed before the scene is built; the text on object.
std::string ShownText(const char* object, std::function<void(GameSettings&)> change) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.adjustData = [change](GameData& data) -> std::optional<std::string> {
        // An empty function, such as the nullptr passed for the shipped case, leaves the settings
        // as they were loaded; calling one would throw std::bad_function_call.
        if (change) change(*data.Find<GameSettings>("GameSettings"));
        return std::nullopt;
    };
    HeadlessGame game(options);
    // gtest's ASSERT macros need a void function, so a failure is returned as text instead: it
    // matches no expected text, and the caller's EXPECT_EQ prints it.
    if (auto error = game.Load()) return "error: " + *error;
    GameObject* o =
        game.GetScene().FindFirst([&](const GameObject& g) { return g.Name() == object; });
    if (!o) return "no object";
    if (auto* floating = o->GetComponent<FloatingText>()) return floating->text;
    if (auto* label = o->GetComponent<UIText>()) return label->text;
    return "no text";
}

// Each case loads the game twice and looks at one object. With TimeLostWhenMissclicked changed to
// 2, MissPop goes from "-3 s" to "-2 s": the sign and the unit belong to the text, only the number
// to the setting. Fractions are shown short, 0.9f as "0.9".
TEST(SettingsText, TheTextsThatRepeatASettingFollowIt) {
    struct Case {
        const char* object;
        const char* shipped;
        std::function<void(GameSettings&)> change;
        const char* changed;
    } cases[] = {
        {"MissPop", "-3 s", [](GameSettings& s) { s.TimeLostWhenMissclicked = 2; }, "-2 s"},
        {"TimeBonusPop", "+10 s", [](GameSettings& s) { s.TimeGainedOnTimerPowerup = 7.5f; },
         "+7.5 s"},
        {"ScoreBonusPop", "+9", [](GameSettings& s) { s.AdditionalScoreGainedWhenPowerup = 20; },
         "+20"},
        {"WatchLabel", "+11 s", [](GameSettings& s) { s.TimeGainedOnVideoWatched = 0.9f; },
         "+0.9 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(c.object, nullptr), c.shipped) << c.object;
        EXPECT_EQ(ShownText(c.object, c.change), c.changed) << c.object;
    }
}

/// The shipped data with one of its texts replaced, and the check's errors.
std::vector<std::string> CheckWithText(const std::string& shipped, const std::string& text) {
    // One folder a test: ctest runs them at once.
    fs::path dir = fs::temp_directory_path() /
                   (std::string("tiledrift-settings-text-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that broke off may have left, since fs::copy without an overwrite option
    // fails on files that are there already.
    fs::remove_all(dir);
    fs::copy(TILEDRIFT_ASSETS, dir, fs::copy_options::recursive);
    std::stringstream in;
    in << std::ifstream(dir / "scene/ui.json").rdbuf();
    std::string s = in.str();
    std::string quoted = "\"" + shipped + "\"";
    // shipped must stand in ui.json word for word: otherwise find gives npos and replace throws
    // std::out_of_range. Only the first match is replaced, and text goes in unescaped, so it may
    // hold no quote or backslash.
    s.replace(s.find(quoted), quoted.size(), "\"" + text + "\"");
    // The stream is a temporary that closes at the semicolon, so CheckGameData reads the finished
    // file.
    std::ofstream(dir / "scene/ui.json", std::ios::trunc) << s;
    auto errors = CheckGameData(dir);
    fs::remove_all(dir);
    return errors;
}

// A setting may be named alone or after its asset, and empty braces are accepted. The misspelt
// TimeLostWhenMisclicked, one s short, is tried twice: once for the place the error gives and once
// for its wording.
TEST(SettingsText, ATextThatNamesNoSettingIsRefusedWithWhatItNamed) {
    struct Case {
        const char* text;
        const char* error; // empty: the data is good
    } cases[] = {
        {"{{-{TimeLostWhenMissclicked}}} s", ""},
        {"-{GameSettings.TimeLostWhenMissclicked} s", ""},
        {"+{} and {MaxRoundTime}", ""},
        {"-{TimeLostWhenMisclicked} s",
         "Screen/Effects/MissPop/FloatingText/text (/objects/0/children/"},
        {"-{TimeLostWhenMisclicked} s",
         "the text \"-{TimeLostWhenMisclicked} s\" names {TimeLostWhenMisclicked}, which is no "
         "setting (did you mean \"TimeLostWhenMissclicked\"?)"},
        {"-{Other.MaxRoundTime} s", "names {Other.MaxRoundTime}, but there is no settings asset "
                                    "\"Other\""},
        {"-{TimeLostWhenMissclicked s", "opens a { without its }"},
        {"-${TimeLostWhenMissclicked} s",
         "names ${TimeLostWhenMissclicked}, a value filled in as it is shown, but this text "
         "has none"},
    };
    for (const Case& c : cases) {
        auto errors = CheckWithText("-{TimeLostWhenMissclicked} s", c.text);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(errors.empty()) << c.text << ": " << ::testing::PrintToString(errors);
            continue;
        }
        // One mistake must give exactly one error, and errors[0] below needs it to exist. ASSERT
        // leaves the test here, so later cases do not run.
        ASSERT_EQ(errors.size(), 1u) << c.text << ": " << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

// Settings in {} and values in ${} can stand in one text, and the values in another order than the
// shipped one. The misspelt ${rnk} gets a suggestion, while {name} is told that it lacks its $.
TEST(SettingsText, AValueFilledAsTheTextIsShownMustBeOneTheTextHas) {
    struct Case {
        const char* text;
        const char* error; // empty: the data is good
    } cases[] = {
        {"Best ${best}, #${rank} for ${name} after {MaxRoundTime} s", ""},
        {"${name}: #${rnk}, best ${best}",
         "names ${rnk}, which this text does not fill: it has ${name}, ${rank}, ${best} (did "
         "you mean \"rank\"?)"},
        {"{name}: #${rank}", "names {name}, which is no setting: the value filled in as it is "
                             "shown is ${name}"},
        {"${name: #${rank}", "opens a ${ without its }"},
    };
    for (const Case& c : cases) {
        auto errors = CheckWithText("${name}: #${rank}, best ${best}", c.text);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(errors.empty()) << c.text << ": " << ::testing::PrintToString(errors);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << c.text << ": " << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("LeaderboardScreen/ownRankedText"), std::string::npos)
            << errors[0];
    }
}

} // namespace
} // namespace td::test
