// The page's designer data (data.json) as the loader gets it: each path's text as a file, and
// a bundle that is not one refused with what is wrong.
#include "backends/web/DataBundle.h"

#include <gtest/gtest.h>

#include <string>

namespace td::web {
namespace {

TEST(DataBundle, EachPathIsAFileWithItsText) {
    DataBundle bundle;
    ASSERT_EQ(bundle.Read(R"({"/assets/scene.json": "{\"a\": 1}\n", "/assets/sprites/t.png": ""})"),
              std::nullopt);
    std::string text;
    ASSERT_TRUE(bundle.Files().Read("/assets/scene.json", text));
    EXPECT_EQ(text, "{\"a\": 1}\n");
    EXPECT_EQ(bundle.Files().FileProblem("/assets/sprites/t.png"), "");
    EXPECT_TRUE(bundle.Files().IsFolder("/assets/sprites"));
}

TEST(DataBundle, WhatIsNotABundleIsRefusedAndLeavesNoFiles) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "the designer data (data.json) is damaged"},
        {"[\"/assets/scene.json\"]", "the designer data (data.json) is damaged"},
        {"{\"/assets/scene.json\": \"{}\"", "the designer data (data.json) is damaged"},
        {"{\"/assets/a.json\": \"{}\", \"/assets/scene.json\": 7}",
         "the designer data (data.json) is damaged at /assets/scene.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DataBundle bundle;
        EXPECT_EQ(bundle.Read(c.text), c.problem);
        EXPECT_NE(bundle.Files().FileProblem("/assets/a.json"), "");
    }
}

} // namespace
} // namespace td::web
