// The page's designer data (data.json) as the loader gets it from the page's frames: each
// path's text as a file, and a bundle that is not one refused with what is wrong.
#include "backends/web/DataBundle.h"

#include <gtest/gtest.h>

#include <string>

namespace td::web {
namespace {

TEST(DataBundle, EachPathIsAFileWithItsText) {
    DataBundle bundle;
    // Lengths in bytes: the texts may hold line breaks and letters of several bytes.
    ASSERT_EQ(bundle.Read("/assets/scene.json\n13\n{\"a\": \"\u00e9\"}\n\n"
                          "/assets/sprites/t.png\n0\n"
                          "/assets/texts.json\n2\n{}"),
              std::nullopt);
    std::string text;
    ASSERT_TRUE(bundle.Files().Read("/assets/scene.json", text));
    EXPECT_EQ(text, "{\"a\": \"\u00e9\"}\n\n");
    ASSERT_TRUE(bundle.Files().Read("/assets/texts.json", text));
    EXPECT_EQ(text, "{}");
    EXPECT_EQ(bundle.Files().FileProblem("/assets/sprites/t.png"), "");
    EXPECT_TRUE(bundle.Files().IsFolder("/assets/sprites"));
}

TEST(DataBundle, WhatIsNotABundleIsRefusedAndLeavesNoFiles) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "the designer data (data.json) is damaged"}, // the page's parse failed
        {"/assets/a.json\n2", "the designer data (data.json) is damaged"},           // cut short
        {"/assets/a.json\n2\n{}\n1\nx", "the designer data (data.json) is damaged"}, // no path
        {"/assets/a.json\n2\n{}/assets/scene.json\n-\n",
         "the designer data (data.json) is damaged at /assets/scene.json"}, // not a text
        {"/assets/a.json\n3\n{}", "the designer data (data.json) is damaged at /assets/a.json"},
        {"/assets/a.json\n+2\n{}", "the designer data (data.json) is damaged at /assets/a.json"},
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
