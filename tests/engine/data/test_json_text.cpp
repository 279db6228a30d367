/*
 * Holds ParseJson to nlohmann's parser: the same document for good text, and the same message and
 * place where that parser throws. The last test covers where the two part, as ParseJson also
 * refuses repeated keys and bytes after the value. A refused text must leave a null value, and the
 * other fields say why and where.
 */
#include "engine/data/JsonText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
        R"({"k": 1, "K": [2], "a": {"k": 3}})", // keys are told apart by case and by object
        R"([[[]], [[1], 2], {"x": [{"y": "z"}]}])",
        "  {\"deep\": [[[[[[[[[[1]]]]]]]]]]}  ",
    };
    for (const char* text : texts) {
        JsonText parsed = ParseJson(text);
        ASSERT_TRUE(parsed.ok) << text;
        json expected = json::parse(text);
        EXPECT_EQ(parsed.value, expected) << text;
        // Equality in nlohmann goes by value, so 1 equals 1.0; the dumped texts differ.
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
            // Only the last text gets here: its number is well formed but beyond a double. This
            // exception carries no byte position, so the number's own text is checked instead.
            EXPECT_TRUE(parsed.numberTooLarge) << text;
            EXPECT_EQ(parsed.message, e.what()) << text;
            EXPECT_EQ(parsed.token, "1e400") << text;
        }
    }
}

// Where nlohmann's parser would take the text (keeping one of two values, or stopping at a NUL
// byte), the text is refused with the places of both keys or of the first stray byte.
TEST(JsonText, RefusesARepeatedKeyAndBytesAfterTheValue) {
    struct Case {
        std::string text;
        std::optional<std::string> repeatedKey; // none: bytes after the value
        // Bytes count from 1 and a key's place is its opening quote: in the first row the two k
        // keys open at bytes 2 and 10. In the second row the x inside a is no repeat, since it
        // belongs to another object.
        std::size_t byte, firstKeyByte = 0;
    } cases[] = {
        {R"({"k": 1, "k": [2]})", "k", 10, 2},
        {"{\"a\": {\"x\": 1},\n \"b\": {\"x\": 2, \"x\": 3}}", "x", 32, 24},
        {R"({"q\"": 1, "q\"": 2})", "q\"", 12, 2},
        {R"([{"": 1, "": 2}])", "", 10, 3},
        {std::string("{}\0{garbage", 11), std::nullopt, 3},
        {std::string("[1] \0", 5), std::nullopt, 5},
    };
    for (auto& c : cases) {
        JsonText parsed = ParseJson(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_TRUE(parsed.value.is_null()) << c.text;
        EXPECT_EQ(parsed.byte, c.byte) << c.text;
        EXPECT_EQ(parsed.trailingBytes, !c.repeatedKey) << c.text;
        // The fields below are about keys, which rows with stray bytes don't have.
        if (!c.repeatedKey) continue;
        EXPECT_EQ(parsed.repeatedKey, *c.repeatedKey) << c.text;
        EXPECT_EQ(parsed.firstKeyByte, c.firstKeyByte) << c.text;
    }
}

} // namespace
} // namespace td::test
