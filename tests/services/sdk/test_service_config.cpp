/*
 * Checks how ReadServiceConfig turns a flat map of dotted setting names into a ServiceConfig, and
 * the text of the error it returns when a value does not fit. Apart from the test that loads the
 * game's own assets, the tests start from the map of Valid(), change a few entries and read it
 * under the name "c.json", which then opens the expected messages. The table-driven tests give
 * each case a new map and a new config, so one case cannot colour the next.
 */
#include "app/common/GameApp.h"
#include "data/GameData.h"
#include "services/sdk/ServiceConfig.h"

#include <gtest/gtest.h>

namespace td {
namespace {

using Settings = std::map<std::string, std::string, std::less<>>;

// Holds a value for each required key and leaves out the browser advert and leaderboard server
// keys, so a test that adds one of those sees the effect of that key alone. The map is returned by
// value, so a caller may edit its copy. Every value differs from the others, which lets a field
// filled from the wrong key show up in a comparison.
Settings Valid() {
    return {{"ads.applicationId", "app"},
            {"ads.rewardedVideoUnitId", "unit"},
            {"gamesServices.leaderboardId", "board"},
            {"links.socialPageAddress", "https://social.example/"},
            {"links.publisherName", "Some Maker Ltd"},
            {"links.androidApplicationId", "com.example.game"},
            {"links.appStoreDeveloperPage", "https://store.example/developer/id1"},
            {"links.appStoreReviewPage", "https://store.example/app/id42?action=write-review"}};
}

// Runs the real asset folder through the same reader as the made-up maps. The game types have to
// be in the registry before LoadGameData is given it. The settings come from data.config; the path
// handed to ReadServiceConfig is the name its messages carry.
TEST(ServiceConfig, ShippedSettingsAreComplete) {
    GameData data;
    TypeRegistry registry;
    RegisterGameTypes(registry);
    ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, data));
    ServiceConfig config;
    auto error = ReadServiceConfig(data.config, "assets/config.json", config);
    // The streamed text is evaluated only when the assertion fails, so the optional is
    // dereferenced only when it holds an error.
    ASSERT_FALSE(error) << *error;
    EXPECT_FALSE(config.leaderboardId.empty());
}

TEST(ServiceConfig, ReadsEveryIdentifier) {
    ServiceConfig config;
    // An assertion rather than an expectation: after a failed read the field comparisons below
    // would only add noise.
    ASSERT_FALSE(ReadServiceConfig(Valid(), "c.json", config));
    EXPECT_EQ(config.adsApplicationId, "app");
    EXPECT_EQ(config.adsRewardedVideoUnitId, "unit");
    EXPECT_EQ(config.leaderboardId, "board");
    EXPECT_EQ(config.socialPageAddress, "https://social.example/");
    EXPECT_EQ(config.publisherName, "Some Maker Ltd");
    EXPECT_EQ(config.androidApplicationId, "com.example.game");
    EXPECT_EQ(config.appStoreDeveloperPage, "https://store.example/developer/id1");
    EXPECT_EQ(config.appStoreReviewPage, "https://store.example/app/id42?action=write-review");
}

// Without any "ads.web" key the read succeeds with the network "adplacement", an empty client and
// test mode off. A client given as an empty string is accepted and reads the same as none, and
// "off" equals leaving the switch out.
TEST(ServiceConfig, TheBrowsersAdNetworkIsOptional) {
    struct Case {
        Settings extra;
        std::string network, client;
        bool testMode;
    } cases[] = {
        {{}, "adplacement", "", false},
        {{{"ads.web.client", "ca-pub-0123456789012345"}, {"ads.web.testMode", "on"}},
         "adplacement",
         "ca-pub-0123456789012345",
         true},
        {{{"ads.web.network", "portal-2"}, {"ads.web.client", "game_41.x"}},
         "portal-2",
         "game_41.x",
         false},
        {{{"ads.web.client", ""}, {"ads.web.testMode", "off"}}, "adplacement", "", false},
    };
    for (const Case& c : cases) {
        Settings settings = Valid();
        // Inserting a range keeps entries that already exist, so extra can only add keys. That
        // suits the "ads.web" keys, which Valid() does not have; a case meant to replace a
        // required value would have no effect here and needs operator[] instead.
        settings.insert(c.extra.begin(), c.extra.end());
        ServiceConfig config;
        auto error = ReadServiceConfig(settings, "c.json", config);
        ASSERT_FALSE(error) << *error;
        EXPECT_EQ(config.adsWebNetwork, c.network);
        EXPECT_EQ(config.adsWebClient, c.client);
        EXPECT_EQ(config.adsWebTestMode, c.testMode);
    }
}

// An empty value is accepted and means no server. A lone slash after the host is cut off, while a
// real path such as /td/board is kept, as are plain http and a port. The refusals cover another
// scheme, a user name before the host, a query, a port with a letter in it and an empty host, all
// with one shared message.
TEST(ServiceConfig, TheLeaderboardServerIsAnAddressOfAHostOrNone) {
    const std::string refused = "c.json: \"leaderboard.server\": needs an http:// or https:// "
                                "address of a host, with an optional port and path, such as "
                                "https://scores.example.com";
    struct Case {
        const char* value;
        const char* kept; // nullptr: refused
    } cases[] = {
        {"", ""},
        {"https://scores.example.com/", "https://scores.example.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://example.com/td/board", "https://example.com/td/board"},
        {"ftp://scores.example.com", nullptr},
        {"https://user@scores.example.com", nullptr},
        {"https://scores.example.com/?x=1", nullptr},
        {"https://scores.example.com:80a", nullptr},
        {"https:///path", nullptr},
    };
    for (const Case& c : cases) {
        Settings settings = Valid();
        settings["leaderboard.server"] = c.value;
        ServiceConfig config;
        auto error = ReadServiceConfig(settings, "c.json", config);
        // This tests the pointer, not the text: the first case keeps "", which is not null, and so
        // takes the accepting branch.
        if (c.kept) {
            EXPECT_FALSE(error) << c.value << ": " << *error;
            EXPECT_EQ(config.leaderboardServer, c.kept);
        } else {
            // With value_or a wrongly accepted value compares as an empty string and fails the
            // expectation, where dereferencing an empty optional would be undefined.
            EXPECT_EQ(error.value_or(""), refused) << c.value;
        }
    }
}

// Each case spoils one key of an otherwise valid map, so the message has to name that key and give
// its own reason. The rules differ by key: a space is refused in an advert unit id, yet the
// publisher name in Valid() has two. Several values miss the accepted form by one detail, such as
// a social page without its closing slash, or "idx" where digits must follow "id".
TEST(ServiceConfig, BadSettingsSayWhichAndWhy) {
    struct Case {
        const char* key;
        const char* value; // nullptr: the key is left out
        const char* expected;
    } cases[] = {
        {"gamesServices.leaderboardId", nullptr,
         "c.json: \"gamesServices.leaderboardId\": missing; every outside service needs its id"},
        {"ads.applicationId", "", "c.json: \"ads.applicationId\": is empty"},
        {"ads.rewardedVideoUnitId", "unit 2", "c.json: \"ads.rewardedVideoUnitId\": holds a space"},
        {"links.publisherName", "Maker\n",
         "c.json: \"links.publisherName\": holds characters "
         "other than printable ASCII"},
        {"links.socialPageAddress", "https://social.example",
         "c.json: \"links.socialPageAddress\": needs an https:// address with no query, ending "
         "in \"/\""},
        {"links.socialPageAddress", "javascript:alert(1)//",
         "c.json: \"links.socialPageAddress\": needs an https:// address with no query, ending "
         "in \"/\""},
        {"links.socialPageAddress", "https://user@evil.example/",
         "c.json: \"links.socialPageAddress\": needs an https:// address with no query, ending "
         "in \"/\""},
        {"links.appStoreDeveloperPage", "http://store.example/dev",
         "c.json: \"links.appStoreDeveloperPage\": needs an https:// address"},
        {"links.appStoreReviewPage", "https://store.example/app/idx?action=write-review",
         "c.json: \"links.appStoreReviewPage\": needs the form "
         "https://<host>/app/id<digits>?action=write-review"},
        {"links.appStoreReviewPage", "https://store.example/app/id42",
         "c.json: \"links.appStoreReviewPage\": needs the form "
         "https://<host>/app/id<digits>?action=write-review"},
        {"links.androidApplicationId", "game",
         "c.json: \"links.androidApplicationId\": needs an Android package name such as "
         "com.example.game"},
        {"links.androidApplicationId", "com..game",
         "c.json: \"links.androidApplicationId\": needs an Android package name such as "
         "com.example.game"},
        // The browser's ad network: its client ends up in a script tag and an address.
        {"ads.web.client", "ca-pub-123\" onload=\"alert(1)",
         "c.json: \"ads.web.client\": needs a publisher id such as ca-pub-0123456789012345"},
        {"ads.web.client", "pub-0123456789012345",
         "c.json: \"ads.web.client\": needs a publisher id such as ca-pub-0123456789012345"},
        {"ads.web.network", "../adplacement",
         "c.json: \"ads.web.network\": needs the name of an ad network's file: lower-case "
         "letters, digits and '-'"},
        {"ads.web.testMode", "yes", "c.json: \"ads.web.testMode\": needs \"on\" or \"off\""},
    };
    for (const Case& c : cases) {
        Settings settings = Valid();
        // A null value removes the key, which tests absence; an empty string stays in the map and
        // must give the different message "is empty".
        if (c.value)
            settings[c.key] = c.value;
        else
            settings.erase(c.key);
        ServiceConfig config;
        auto error = ReadServiceConfig(settings, "c.json", config);
        // Has to stop the test when no error came back, because the next line dereferences it.
        ASSERT_TRUE(error) << c.key << " = " << (c.value ? c.value : "(absent)");
        EXPECT_EQ(*error, c.expected);
    }
}

} // namespace
} // namespace td
