// Whole numbers from outside, taken whole or refused: the one rule the flags, the scripts, the
// stored preferences and the bindings' arguments share.
#include "engine/core/Numbers.h"
#include "engine/data/JsonText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace td {
namespace {

TEST(Numbers, AWholeNumberIsTakenWholeOrRefused) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"12", 12},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt}, // past the range, not wrapped
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"+5", std::nullopt},
        {"5x", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt32(c.text), c.expected) << '"' << c.text << '"';
}

// What std::stod and std::stof took whole (their count of used characters equal to the
// text's length) and refused by throwing, now refused without.
TEST(Numbers, ADecimalNumberIsTakenWholeOrRefused) {
    struct Case {
        const char* text;
        std::optional<double> asDouble;
        std::optional<float> asFloat;
    } cases[] = {
        {"1.5", 1.5, 1.5f},
        {"-0.25", -0.25, -0.25f},
        {"2e3", 2000.0, 2000.0f},
        {" 7", 7.0, 7.0f}, // blanks before it, as strtod
        {"", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"x", std::nullopt, std::nullopt},
        {"1.5s", std::nullopt, std::nullopt},
        {"7 ", std::nullopt, std::nullopt},
        {"1e39", 1e39, std::nullopt}, // beyond a float only
        {"1e400", std::nullopt, std::nullopt},
        {"1e-400", std::nullopt, std::nullopt}, // under the range, as stod refuses it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDouble(c.text), c.asDouble) << '"' << c.text << '"';
        EXPECT_EQ(ParseFloat(c.text), c.asFloat) << '"' << c.text << '"';
    }
    // Infinity is a number here; the callers that need a finite one say so.
    EXPECT_EQ(ParseDouble("inf"), std::numeric_limits<double>::infinity());
}

TEST(Numbers, AJsonValueIsA32BitWholeNumberOrNone) {
    struct Case {
        const char* json;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"-1", -1},
        {"2147483647", INT32_MAX},
        {"18446744073709551615", std::nullopt}, // unsigned, not -1
        {"-2147483649", std::nullopt},
        {"1.0", std::nullopt},
        {"true", std::nullopt},
        {"\"3\"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonInt32(nlohmann::json::parse(c.json)), c.expected) << c.json;
}

} // namespace
} // namespace td
