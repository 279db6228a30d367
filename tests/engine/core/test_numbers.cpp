// Whole numbers from outside, taken whole or refused: the one rule the flags, the scripts, the
// stored preferences and the bindings' arguments share.
#include "engine/core/Numbers.h"
#include "engine/data/JsonText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace td {
namespace {

TEST(Numbers, AWholeNumberIsTakenWholeOrRefused) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"12", 12},         {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt}, // past the range, not wrapped
        {"", std::nullopt}, {"-", std::nullopt}, {" 5", std::nullopt}, {"+5", std::nullopt},
        {"5x", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt32(c.text), c.expected) << '"' << c.text << '"';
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
