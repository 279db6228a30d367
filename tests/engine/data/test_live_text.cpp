// A text filled with values as it is shown: the values go in as they are (a player's name is
// outside input), and a count picks the plural form.

#include "engine/data/LiveText.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

TEST(LiveText, FillsEachNamedValueOnceAndLeavesTheRestAsWritten) {
    struct Case {
        const char* text;
        const char* name; // the value of ${name}
        const char* shown;
    } cases[] = {
        {"${name}: #${rank}", "Ada", "Ada: #4"},
        {"#${rank} ${name}, ${name}", "Ada", "#4 Ada, Ada"},
        // A name that looks like a value stays a name.
        {"${name}: #${rank}", "${rank}", "${rank}: #4"},
        {"${name} ${best}", "Ada", "Ada ${best}"}, // no value given: as written
        {"$5 {name} ${name", "Ada", "$5 {name} ${name"},
        {"", "Ada", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveText(c.text).Fill({{"name", c.name}, {"rank", "4"}}), c.shown) << c.text;
}

TEST(LiveText, TheCountPicksTheFormAndAFormTheTextLacksIsItsLast) {
    LiveText text;
    text.forms = {"${n} round", "${n} rounds"};
    text.pluralForm = [](std::int64_t n) { return n == 1 ? 0 : n == 0 ? 5 : 1; };
    EXPECT_EQ(text.Fill({{"n", "1"}}, 1), "1 round");
    EXPECT_EQ(text.Fill({{"n", "3"}}, 3), "3 rounds");
    EXPECT_EQ(text.Fill({{"n", "0"}}, 0), "0 rounds");
    EXPECT_EQ(text.Fill({{"n", "3"}}), "3 round"); // no count: the first form
    EXPECT_EQ(LiveText().Fill({}), "");
}

} // namespace
} // namespace td::test
