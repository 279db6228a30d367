#include "engine/data/JsonText.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

using nlohmann::json;

TEST(JsonText, BuildsTheSameDocumentAsNlohmannsParser) {
    const char* texts[] = {
        "{}",
        "[]",
        "null",
        "true",
        "-12",
        "18446744073709551615",
        "2.5e-3",
        R"("caf\u00e9 \ud83d\ude00")",
        R"({"a": [1, [2, {"b": []}], {}], "c": {"d": {"e": false}}, "f": null})",
        R"({"k": 1, "k": [2]})", // a repeated key keeps its last value
        R"([[[]], [[1], 2], {"x": [{"y": "z"}]}])",
        "  {\"deep\": [[[[[[[[[[1]]]]]]]]]]}  ",
    };
    for (const char* text : texts) {
        JsonText parsed = ParseJson(text);
        ASSERT_TRUE(parsed.ok) << text;
        json expected = json::parse(text);
        EXPECT_EQ(parsed.value, expected) << text;
        EXPECT_EQ(parsed.value.dump(), expected.dump()) << text; // the number kinds too
    }
}

TEST(JsonText, StopsWhereNlohmannsParserThrows) {
    const char* texts[] = {"", "{", R"({"a": 1,})", "[1 2]", "{} x", R"("\u12")", "tru", "[1e400]"};
    for (const char* text : texts) {
        JsonText parsed = ParseJson(text);
        EXPECT_FALSE(parsed.ok) << text;
        EXPECT_TRUE(parsed.value.is_null()) << text;
        try {
            json taken = json::parse(text);
            ADD_FAILURE() << "nlohmann took " << text << " as " << taken.dump();
        } catch (const json::parse_error& e) {
            EXPECT_FALSE(parsed.numberTooLarge) << text;
            EXPECT_EQ(parsed.message, e.what()) << text;
            EXPECT_EQ(parsed.byte, e.byte) << text;
        } catch (const json::out_of_range& e) {
            EXPECT_TRUE(parsed.numberTooLarge) << text;
            EXPECT_EQ(parsed.message, e.what()) << text;
            EXPECT_EQ(parsed.token, "1e400") << text;
        }
    }
}

} // namespace
} // namespace td::test
