// The browser's preferences keep the desktop's rules: one JSON value written through, an
// unreadable value kept aside and reported, a refusing store never stopping the game.
#include "backends/web/WebPreferences.h"
#include "backends/web/WebTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace td::web {
namespace {

/// localStorage as a map; it can refuse every write, as a private store does, or hold at most
/// `room` characters, as a full one does.
struct FakeStore : IPageStorage {
    std::map<std::string, std::string> values;
    // Only writes are refused; reading and removing go on working.
    bool refuses = false;
    // Counts the characters of the values alone, not of their keys; npos means no limit.
    std::size_t room = std::string::npos;
    // Counts the writes that went through, copies included; a refused one leaves it as it was.
    int writes = 0;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Set(const std::string& key, const std::string& value) override {
        if (refuses) return false;
        // The value being replaced does not count against the room, only the new one and those
        // under other keys.
        std::size_t used = value.size();
        for (auto& [k, v] : values)
            if (k != key) used += v.size();
        if (used > room) return false;
        ++writes;
        values[key] = value;
        return true;
    }
    void Remove(const std::string& key) override { values.erase(key); }
    std::vector<std::string> Keys(const std::string& prefix) override {
        // The map is sorted, so keys that differ only in their timestamp come out oldest first.
        std::vector<std::string> keys;
        for (auto& [k, v] : values)
            if (k.rfind(prefix, 0) == 0) keys.push_back(k);
        return keys;
    }
    bool Copy(const std::string& from, const std::string& to) override {
        auto it = values.find(from);
        // Going through Set makes a copy obey the same refusal and room as any write, so keeping a
        // value aside can fail too.
        return it != values.end() && Set(to, std::string(it->second));
    }
    bool Same(const std::string& a, const std::string& b) override {
        auto x = values.find(a), y = values.find(b);
        // Two missing values are not the same: both keys must be there.
        return x != values.end() && y != values.end() && x->second == y->second;
    }
};

/// IndexedDB as a map.
struct FakeDurable : IKeyValueStore {
    std::map<std::string, std::string> values;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Set(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }
};

// One browser's storage, shared by all the visits a test opens, with each logged line collected so
// that a test can check what was reported and how often.
struct WebPrefs : ::testing::Test {
    FakeStore store;
    FakeDurable durable;
    Log log;
    std::vector<LogLine> lines;
    WebPrefs() {
        log.AddSink([this](const LogLine& line) { lines.push_back(line); });
    }
    // Each call is a new visit over the same stores. The fixed timestamp makes the key of a value
    // kept aside predictable, and HighScore is named as a best score, which may not be below 0 and
    // also goes to the durable store.
    WebPreferences Open(const char* timestamp = "20260101-120000") {
        return WebPreferences(store, &durable, log, timestamp, PreferenceRules{{"HighScore"}});
    }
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
    // The whole value is written again, so Music must survive a change to HighScore alone.
    EXPECT_EQ(store.values[kKey], R"({"HighScore":60,"Music":0})");
    EXPECT_TRUE(lines.empty());
}

TEST_F(WebPrefs, AnUnreadableValueIsKeptAsideReportedAndNeverOverwritten) {
    struct Case {
        const char* stored;
        const char* problem;
    };
    // The numbers sit just past the edges: 4294967296 is 2^32, which would become 0 if cut to 32
    // bits, and -2147483649 is one below the lowest 32-bit number. A name given twice is refused
    // because taking the last would quietly turn 57 into 3.
    for (const Case& c : std::initializer_list<Case>{
             {"{\"HighScore\": 5", "not JSON"},
             {"[1, 2]", "not a JSON object"},
             {R"({"HighScore": 1.5})", "/HighScore: 1.5 is not a 32-bit whole number"},
             {R"({"HighScore": 4294967296})", "/HighScore: 4294967296 is not a 32-bit"},
             {R"({"HighScore": -2147483649})", "/HighScore: -2147483649 is not a 32-bit"},
             {R"({"HighScore": "7"})", "/HighScore: \"7\" is not a 32-bit"},
             {R"({"HighScore": 57, "HighScore": 3})", "/HighScore is given more than once"},
             {R"({"HighScore": -7})", "/HighScore: -7 is below 0"},
         }) {
        SCOPED_TRACE(c.stored);
        store.values = {{kKey, c.stored}};
        // The case before stored a best of 3 here, which would otherwise be taken in at the start
        // and spoil the expected 0.
        durable.values.clear();
        lines.clear();
        WebPreferences prefs = Open();
        std::string aside = std::string(kKey) + ".unreadable-20260101-120000";
        EXPECT_EQ(prefs.KeptAside(), aside);
        EXPECT_EQ(store.values[aside], c.stored);
        EXPECT_EQ(prefs.GetInt("HighScore"), 0);
        // Must hold before lines[0] is read below.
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
    // Both visits have the same timestamp, so the plain key is taken by different content and a
    // number is added to it.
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
    // The refused changes still count for this visit, but Saved tells that the store does not have
    // them.
    EXPECT_FALSE(prefs.Saved());
    EXPECT_EQ(prefs.GetInt("HighScore"), 12);
    EXPECT_EQ(store.values[kKey], R"({"HighScore": 10})");
    // Two writes were refused, yet one line is logged.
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
    // The copy was refused, so there is no key to name and the bad value stays where it was.
    EXPECT_TRUE(prefs.KeptAside().empty());
    // Even with a store that accepts again, this visit must not write: the only copy of the bad
    // value is under the main key.
    store.refuses = false;
    prefs.SetInt("HighScore", 4);
    EXPECT_EQ(prefs.GetInt("HighScore"), 4);
    EXPECT_EQ(store.values[kKey], "not json");
    // Neither a copy nor a save went through.
    EXPECT_EQ(store.writes, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("nothing will be saved"), std::string::npos) << lines[0].text;
}

TEST_F(WebPrefs, ABadValueIsKeptExactlyAndOnceHoweverManyVisitsFindIt) {
    // The length is given because of the zero character after the 16 characters of good JSON.
    // Without it the string would end there and be readable; all 24 must be kept.
    const std::string bad("{\"HighScore\": 5}\0garbage", 24);
    store.values = {{kKey, bad}};
    WebPreferences first = Open("20260101-120000");
    const std::string aside = std::string(WebPreferences::kAsidePrefix) + "20260101-120000";
    EXPECT_EQ(first.KeptAside(), aside);
    EXPECT_EQ(store.values[aside], bad);
    EXPECT_EQ(store.values.count(kKey), 0u); // moved, not copied: the next visit starts clean

    store.values[kKey] = bad; // found again, e.g. written back by an older copy of the page
    lines.clear();
    WebPreferences second = Open("20260102-120000");
    // The same content is already kept, so the first visit's key is named and no second copy is
    // made under the new timestamp.
    EXPECT_EQ(second.KeptAside(), aside);
    // Only the kept copy is left: the value found again is removed from the main key.
    EXPECT_EQ(store.values.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("kept as \"" + aside + "\" already"), std::string::npos)
        << lines[0].text;
}

TEST_F(WebPrefs, AFullStoreLetsTheOldestKeptValuesGoBeforeTheGamesOwnAreRefused) {
    const std::string older = std::string(WebPreferences::kAsidePrefix) + "20250101-000000";
    const std::string newer = std::string(WebPreferences::kAsidePrefix) + "20251231-000000";
    store.values = {{older, std::string(600, 'a')}, {newer, std::string(600, 'b')}};
    // The new value has 15 characters: 600 + 600 + 15 = 1215 does not fit, while 615 does once the
    // older one is gone. One removal is enough, so the newer must stay.
    store.room = 1210; // the two kept values and little more
    WebPreferences prefs = Open();
    prefs.SetInt("HighScore", 5);
    EXPECT_TRUE(prefs.Saved());
    EXPECT_EQ(store.values.count(older), 0u);
    EXPECT_EQ(store.values[newer], std::string(600, 'b'));
    EXPECT_EQ(store.values[kKey], R"({"HighScore":5})");
    ASSERT_EQ(lines.size(), 1u);
    // A warning and not an error, since the save succeeded; it names the value that was given up.
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_NE(lines[0].text.find(older), std::string::npos) << lines[0].text;

    // A new bad value makes room the same way.
    store.values[kKey] = std::string(700, 'c');
    // Keeping the bad value aside needs it twice for a moment: 700 + 700 + 600 = 2000 is too much,
    // and 1400 fits after the kept one goes.
    store.room = 1500; // the new one and its copy, and not the kept one besides
    WebPreferences again = Open("20260201-000000");
    EXPECT_EQ(store.values.count(newer), 0u);
    EXPECT_EQ(store.values[again.KeptAside()], std::string(700, 'c'));
}

TEST_F(WebPrefs, ABestScoreIsAlsoInTheDurableStoreAndTheHigherOfTheTwoCountsAtStart) {
    {
        // The block ends this visit before the cases below set up their own stores.
        WebPreferences prefs = Open();
        prefs.SetInt("HighScore", 9);
        EXPECT_EQ(durable.values[kKey], R"({"HighScore":9})");
        prefs.SetInt("Music", 1); // only best scores go there
        EXPECT_EQ(durable.values[kKey], R"({"HighScore":9})");
    }
    // What each store holds at the start, nothing meaning no value at all, then the best expected
    // and whether a line is logged. With 3 and 8 the durable 8 wins, with 9 and 8 the page's 9. A
    // durable -8 breaks the rule for best scores, so it is reported and the page's 3 stands.
    struct Case {
        std::optional<std::string> page, durable;
        std::int32_t best;
        bool warned;
    } cases[] = {
        // The browser was killed before the page's storage reached the disk.
        {R"({"HighScore": 3, "Music": 1})", R"({"HighScore": 8})", 8, false},
        {std::nullopt, R"({"HighScore": 8})", 8, false},
        {R"({"HighScore": 9})", R"({"HighScore": 8})", 9, false},
        {R"({"HighScore": 3})", R"({"HighScore": -8})", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durable.value_or("-"));
        store.values.clear();
        durable.values.clear();
        if (c.page) store.values[kKey] = *c.page;
        if (c.durable) durable.values[kKey] = *c.durable;
        lines.clear();
        WebPreferences prefs = Open();
        EXPECT_EQ(prefs.GetInt("HighScore"), c.best);
        EXPECT_EQ(lines.size(), c.warned ? 1u : 0u);
    }
}

TEST_F(WebPrefs, ATabNeverLowersABestScoreAnotherTabStored) {
    store.values[kKey] = R"({"HighScore": 0, "Music": 0})";
    // Both tabs read 0 here, before either changes anything.
    WebPreferences a = Open();
    WebPreferences b = Open();
    b.SetInt("HighScore", 4);
    a.SetInt("HighScore", 3); // still holds 0
    // The stored best is looked at again before writing, so 3 against 4 leaves 4, and the tab that
    // tried to store 3 takes in the 4 as well.
    EXPECT_EQ(store.values[kKey], R"({"HighScore":4,"Music":0})");
    EXPECT_EQ(durable.values[kKey], R"({"HighScore":4})");
    EXPECT_EQ(a.GetInt("HighScore"), 4);

    // Told by the storage event, a tab takes in a higher best before it ends a round.
    b.SetInt("HighScore", 6);
    b.SetInt("Music", 1);
    // Takes in best scores only, not the other settings the other tab changed.
    a.StorageChanged();
    EXPECT_EQ(a.GetInt("HighScore"), 6);
    EXPECT_EQ(a.GetInt("Music"), 0); // its own music switch stays as its menu shows it
    EXPECT_TRUE(lines.empty());
}

TEST_F(WebPrefs, AKeptRoundScoreIsStoredAtOnceWhileTheVisitStillReadsTheOldBest) {
    store.values[kKey] = R"({"HighScore": 5})";
    WebPreferences prefs = Open();
    // Raises the stored best in both stores but not the one GetInt gives, which stays at 5 until
    // SetInt.
    prefs.KeepAtLeast("HighScore", 9);
    EXPECT_EQ(store.values[kKey], R"({"HighScore":9})");
    EXPECT_EQ(durable.values[kKey], R"({"HighScore":9})");
    EXPECT_EQ(prefs.GetInt("HighScore"), 5);
    // Writing another setting must not put this visit's old 5 back over the stored 9.
    prefs.SetInt("Music", 1);
    prefs.StorageChanged();
    EXPECT_EQ(prefs.GetInt("HighScore"), 5); // the menu will find 9 a new best
    EXPECT_EQ(store.values[kKey], R"({"HighScore":9,"Music":1})");
    prefs.SetInt("HighScore", 9);
    // A new visit reads the 9 as its best from the start.
    EXPECT_EQ(Open().GetInt("HighScore"), 9);
}

// The leaderboard's texts beside the preferences: kept for the next visit, and a value that is
// not the game's kept aside and reported.
TEST(WebTexts, TextsLastAcrossVisitsAndAnUnreadableValueIsKeptAside) {
    FakeStore store;
    Log log;
    LogCapture capture(log);
    // Each object here lasts for one statement, so the text read on the next line can only have
    // come from the store.
    EXPECT_TRUE(WebTexts(store, log, "20260101-120000").SetText("player", "{\"token\": \"1.x\"}"));
    EXPECT_EQ(WebTexts(store, log, "20260101-120000").GetText("player"), "{\"token\": \"1.x\"}");

    // Readable JSON, but the 7 is a number where a text is expected, so the whole value counts as
    // unreadable.
    store.values[WebTexts::kKey] = "{\"player\": 7}";
    WebTexts texts(store, log, "20260101-120001");
    EXPECT_FALSE(texts.GetText("player"));
    EXPECT_EQ(store.values["tiledrift.texts.unreadable-20260101-120001"], "{\"player\": 7}");
    // One line in all: the two visits before, with good values, logged nothing.
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("kept it as tiledrift.texts.unreadable-20260101-120001"),
              std::string::npos);

    store.refuses = true;
    // The result tells whether the text was stored; the text itself is held in either case.
    EXPECT_FALSE(texts.SetText("player", "y"));
    EXPECT_EQ(texts.GetText("player"), "y"); // for the visit
}

} // namespace
} // namespace td::web
