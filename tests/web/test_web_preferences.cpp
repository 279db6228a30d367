// The browser's preferences keep the desktop's rules: one JSON value written through, an
// unreadable value kept aside and reported, a refusing store never stopping the game.
#include "backends/web/WebPreferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace td::web {
namespace {

/// localStorage as a map; it can refuse every write, as a full or private store does.
struct FakeStore : IKeyValueStore {
    std::map<std::string, std::string> values;
    bool refuses = false;
    int writes = 0;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Set(const std::string& key, const std::string& value) override {
        if (refuses) return false;
        ++writes;
        values[key] = value;
        return true;
    }
};

struct WebPrefs : ::testing::Test {
    FakeStore store;
    Log log;
    std::vector<LogLine> lines;
    WebPrefs() {
        log.AddSink([this](const LogLine& line) { lines.push_back(line); });
    }
    WebPreferences Open() { return WebPreferences(store, log, "20260101-120000"); }
};

constexpr const char* kKey = WebPreferences::kKey;

TEST_F(WebPrefs, StoredValuesComeBackAndEveryChangeIsWrittenAsOneJsonValue) {
    store.values[kKey] = R"({"HighScore": 57, "Music": 0})";
    WebPreferences prefs = Open();
    EXPECT_EQ(prefs.GetInt("HighScore"), 57);
    EXPECT_TRUE(prefs.HasKey("Music"));
    EXPECT_FALSE(prefs.HasKey("Other"));
    EXPECT_EQ(prefs.GetInt("Other"), 0);

    prefs.SetInt("HighScore", 57); // unchanged: nothing to write
    EXPECT_EQ(store.writes, 0);
    prefs.SetInt("HighScore", 60);
    EXPECT_EQ(store.values[kKey], R"({"HighScore":60,"Music":0})");
    EXPECT_TRUE(lines.empty());
}

TEST_F(WebPrefs, AnUnreadableValueIsKeptAsideReportedAndNeverOverwritten) {
    struct Case {
        const char* stored;
        const char* problem;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"{\"HighScore\": 5", "not JSON"},
             {"[1, 2]", "not a JSON object"},
             {R"({"HighScore": 1.5})", "/HighScore: 1.5 is not a 32-bit whole number"},
             {R"({"HighScore": 4294967296})", "/HighScore: 4294967296 is not a 32-bit"},
             {R"({"HighScore": -2147483649})", "/HighScore: -2147483649 is not a 32-bit"},
             {R"({"HighScore": "7"})", "/HighScore: \"7\" is not a 32-bit"},
         }) {
        SCOPED_TRACE(c.stored);
        store.values = {{kKey, c.stored}};
        lines.clear();
        WebPreferences prefs = Open();
        std::string aside = std::string(kKey) + ".unreadable-20260101-120000";
        EXPECT_EQ(prefs.KeptAside(), aside);
        EXPECT_EQ(store.values[aside], c.stored);
        EXPECT_EQ(prefs.GetInt("HighScore"), 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Error);
        EXPECT_NE(lines[0].text.find(c.problem), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find(aside), std::string::npos) << lines[0].text;

        prefs.SetInt("HighScore", 3); // a fresh start, the kept value untouched
        EXPECT_EQ(store.values[kKey], R"({"HighScore":3})");
        EXPECT_EQ(store.values[aside], c.stored);
    }
}

TEST_F(WebPrefs, ASecondUnreadableValueDoesNotReplaceTheOneKeptBefore) {
    std::string first = std::string(kKey) + ".unreadable-20260101-120000";
    store.values = {{kKey, "garbage 2"}, {first, "garbage 1"}};
    WebPreferences prefs = Open();
    EXPECT_EQ(prefs.KeptAside(), first + "-2");
    EXPECT_EQ(store.values[first], "garbage 1");
    EXPECT_EQ(store.values[first + "-2"], "garbage 2");
}

TEST_F(WebPrefs, AStoreThatRefusesKeepsTheValuesForTheVisitAndSaysSoOnce) {
    store.values[kKey] = R"({"HighScore": 10})";
    store.refuses = true;
    WebPreferences prefs = Open();
    prefs.SetInt("HighScore", 11);
    prefs.SetInt("HighScore", 12);
    EXPECT_FALSE(prefs.Saved());
    EXPECT_EQ(prefs.GetInt("HighScore"), 12);
    EXPECT_EQ(store.values[kKey], R"({"HighScore": 10})");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);

    store.refuses = false; // room again: the next change is saved
    prefs.SetInt("HighScore", 13);
    EXPECT_TRUE(prefs.Saved());
    EXPECT_EQ(store.values[kKey], R"({"HighScore":13})");
}

TEST_F(WebPrefs, AnUnreadableValueThatCannotBeKeptAsideIsNotOverwrittenEither) {
    store.values[kKey] = "not json";
    store.refuses = true;
    WebPreferences prefs = Open();
    EXPECT_TRUE(prefs.KeptAside().empty());
    store.refuses = false;
    prefs.SetInt("HighScore", 4);
    EXPECT_EQ(prefs.GetInt("HighScore"), 4);
    EXPECT_EQ(store.values[kKey], "not json");
    EXPECT_EQ(store.writes, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("nothing will be saved"), std::string::npos) << lines[0].text;
}

} // namespace
} // namespace td::web
