// The settings reference: what `tiledrift-headless --describe` writes is the committed page,
// and it leaves no field of the game without its meaning.

#include "app/common/Describe.h"
#include "app/common/GameApp.h"
#include "engine/data/Registry.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

// The page is looked up beside the assets folder: for "x/assets" the parent is "x" and the page
// "x/docs/settings.md". The define must not end in a slash, or parent_path() would only strip the
// slash.
TEST(SettingsReference, TheCommittedPageIsWhatTheCommandWrites) {
    auto page = std::filesystem::path(TILEDRIFT_ASSETS).parent_path() / "docs" / "settings.md";
    std::ifstream in(page);
    ASSERT_TRUE(in) << page;
    std::stringstream committed;
    committed << in.rdbuf();
    CommandResult r = RunCommand(std::string("'") + TILEDRIFT_HEADLESS + "' --describe");
    ASSERT_EQ(r.status, 0) << r.output;
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the short advice below and not
    // both whole pages. The match is exact, so even a changed space or line end fails it.
    EXPECT_TRUE(r.output == committed.str())
        << "docs/settings.md is out of date: run tiledrift-headless --describe > "
           "docs/settings.md";
}

// Walks the asset kinds and the other registered names separately, as the registry looks them up
// by different calls. EXPECT lets the loops go on, so one run lists every field that lacks a
// meaning.
TEST(SettingsReference, EveryFieldOfTheGameSaysWhatItDoes) {
    TypeRegistry registry;
    RegisterGameTypes(registry);
    for (const std::string& kind : registry.AssetKinds())
        for (const FieldInfo& f : registry.FindAsset(kind)->fields)
            EXPECT_FALSE(f.meaning.empty()) << kind << "." << f.name;
    for (const std::string& name : registry.Names())
        for (const FieldInfo& f : registry.Find(name)->fields)
            EXPECT_FALSE(f.meaning.empty()) << name << "." << f.name;
}

TEST(SettingsReference, ARowGivesUnitDefaultAndRange) {
    TypeRegistry registry;
    RegisterGameTypes(registry);
    std::string page = DescribeSettings(registry);
    // Each string is searched for by itself. The first row is given in two pieces, which leaves
    // the rest of its meaning free to change.
    for (const char* row :
         {"| `MaxRoundTime` | length of a round", "| number | s | `30` | 1 to 3600 |",
          "| `CellGrowDuration` | time a collected tile takes to grow back | number | s | `0.2` |",
          "| `spacing` | distance of neighbouring tiles against a tile's size; negative mirrors | "
          "[x, y] |  | `[1, 1]` | -100 to 100; not 0 |",
          "| `defaultCells` | ordinary tile kinds, drawn with equal chance | list of name of a "
          "GameCell |  | `[]` | required; at least one entry; not null |"})
        EXPECT_NE(page.find(row), std::string::npos) << row;
}

TEST(NumbersInMessages, ReadAsTheDesignerWroteThem) {
    struct Case {
        double value;
        const char* shown;
    };
    // Whole numbers get no decimal point, and a double gets as many digits as it takes to tell it
    // from its neighbours: 0.1 + 0.2 is not the double 0.3, and the text shows that.
    for (Case c : {Case{30, "30"}, Case{0.5, "0.5"}, Case{-2, "-2"}, Case{1e20, "1e+20"},
                   Case{0.1 + 0.2, "0.30000000000000004"}})
        EXPECT_EQ(FormatNumber(c.value), c.shown);
    // The argument's type matters. As a float, 0.9f reads "0.9"; widened to double first, the same
    // value shows the float's rounding, 0.8999999761581421. A float setting must reach
    // FormatNumber as a float to read as it was written.
    EXPECT_EQ(FormatNumber(0.9f), "0.9");
    EXPECT_EQ(FormatNumber(double(0.9f)), "0.8999999761581421");
}

} // namespace
} // namespace td::test
