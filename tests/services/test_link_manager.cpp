#include "services/LinkManager.h"
#include "services/ServicesWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace td::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct LinksWorld : ServicesWorld {
    explicit LinksWorld(RuntimePlatform platform, bool facebookApp = false, int iosVersion = 17)
        : ServicesWorld(platform) {
        if (facebookApp) {
            android.installedPackages = {"com.facebook.katana"};
            ios.openableUrls = {"fb://"};
        }
        ios.majorVersion = iosVersion;
        manager = &Add<LinkManager>("Links");
        Frames(1);
        android.calls.clear();
        ios.calls.clear();
    }
    /// Everything that left the game, in order: bridge calls, then the engine's URL opening.
    std::vector<std::string> Opened() const {
        std::vector<std::string> out = android.calls;
        out.insert(out.end(), ios.calls.begin(), ios.calls.end());
        for (auto& url : urls.opened)
            out.push_back("engine " + url);
        return out;
    }
    LinkManager* manager = nullptr;
};

TEST(LinkManager, StartUpLooksForTheSocialNetworkApp) {
    struct Case {
        RuntimePlatform platform;
        bool installed;
        std::vector<std::string> asked;
    } cases[] = {
        {RuntimePlatform::Android, true, {"HasLaunchIntentForPackage com.facebook.katana"}},
        {RuntimePlatform::Android, false, {"HasLaunchIntentForPackage com.facebook.katana"}},
        {RuntimePlatform::IPhone, true, {"CanOpenUrl fb://"}},
        {RuntimePlatform::IPhone, false, {"CanOpenUrl fb://"}},
        {RuntimePlatform::Other, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.platform)) + (c.installed ? " with" : " without"));
        ServicesWorld w(c.platform);
        w.android.installedPackages = {c.installed ? "com.facebook.katana" : "com.other"};
        if (c.installed) w.ios.openableUrls = {"fb://"};
        auto& links = w.Add<LinkManager>("Links");
        w.Frames(1);
        EXPECT_EQ(links.FacebookIsInstalled(), c.installed && c.platform != RuntimePlatform::Other);
        EXPECT_THAT(c.platform == RuntimePlatform::IPhone ? w.ios.calls : w.android.calls,
                    ElementsAreArray(c.asked));
    }
}

TEST(LinkManager, EachLinkTakesItsPlatformsWay) {
    enum class Link { Page, EmptyPage, Store, Rate };
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool facebookApp;
        int iosVersion;
        Link link;
        std::vector<std::string> opened;
    } cases[] = {
        {"page with the app",
         RuntimePlatform::Android,
         true,
         0,
         Link::Page,
         {"engine fb://page/tiledrift"}},
        {"page without the app",
         RuntimePlatform::Android,
         false,
         0,
         Link::Page,
         {"engine https://social.example/tiledrift"}},
        {"empty page with the app",
         RuntimePlatform::Android,
         true,
         0,
         Link::EmptyPage,
         {"engine https://social.example/"}},
        {"store",
         RuntimePlatform::Android,
         false,
         0,
         Link::Store,
         {"StartActivity android.intent.action.VIEW market://search?q=pub:Maker%20Games"}},
        {"rate",
         RuntimePlatform::Android,
         false,
         0,
         Link::Rate,
         {"StartActivity android.intent.action.VIEW market://details?id=com.example.game"}},

        {"page with the app",
         RuntimePlatform::IPhone,
         true,
         17,
         Link::Page,
         {"engine fb://page/tiledrift"}},
        {"page without the app",
         RuntimePlatform::IPhone,
         false,
         17,
         Link::Page,
         {"engine https://social.example/tiledrift"}},
        {"store",
         RuntimePlatform::IPhone,
         false,
         17,
         Link::Store,
         {"OpenUrl https://store.example/developer/id1"}},
        {"rate from iOS 11", RuntimePlatform::IPhone, false, 11, Link::Rate, {"RequestReview"}},
        {"rate before iOS 11",
         RuntimePlatform::IPhone,
         false,
         10,
         Link::Rate,
         {"OpenUrl https://store.example/app/id42?action=write-review"}},

        // The desktop has no store app: the same pages open in the browser.
        {"page",
         RuntimePlatform::Other,
         true,
         0,
         Link::Page,
         {"engine https://social.example/tiledrift"}},
        {"store",
         RuntimePlatform::Other,
         false,
         0,
         Link::Store,
         {"engine https://store.example/developer/id1"}},
        {"rate",
         RuntimePlatform::Other,
         false,
         0,
         Link::Rate,
         {"engine https://store.example/app/id42?action=write-review"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.platform)) + ": " + c.name);
        LinksWorld w(c.platform, c.facebookApp, c.iosVersion);
        switch (c.link) {
        case Link::Page:
            w.manager->ShowFacebookPage("tiledrift");
            break;
        case Link::EmptyPage:
            w.manager->ShowFacebookPage("");
            break;
        case Link::Store:
            w.manager->ShowCompanyAppStorePage();
            break;
        case Link::Rate:
            w.manager->ShowRatePage();
            break;
        }
        EXPECT_THAT(w.Opened(), ElementsAreArray(c.opened));
        EXPECT_THAT(w.story, IsEmpty());
    }
}

TEST(LinkManager, APageIdentifierCannotChangeTheAddressItGoesInto) {
    struct Case {
        const char* id;
        const char* web;
        const char* app;
    } cases[] = {
        {"../../evil", "https://social.example/..%2F..%2Fevil", "fb://page/..%2F..%2Fevil"},
        {"a/b?c=d#e", "https://social.example/a%2Fb%3Fc%3Dd%23e", "fb://page/a%2Fb%3Fc%3Dd%23e"},
        {"@evil.example", "https://social.example/%40evil.example", "fb://page/%40evil.example"},
        {"javascript:alert(1)", "https://social.example/javascript%3Aalert%281%29",
         "fb://page/javascript%3Aalert%281%29"},
        {"x\r\nHost: evil", "https://social.example/x%0D%0AHost%3A%20evil",
         "fb://page/x%0D%0AHost%3A%20evil"},
        {"100%25", "https://social.example/100%2525", "fb://page/100%2525"},
        {"caf\xC3\xA9", "https://social.example/caf%C3%A9", "fb://page/caf%C3%A9"},
        {"A-z_0.9~", "https://social.example/A-z_0.9~", "fb://page/A-z_0.9~"},
        // Dot segments survive encoding in browsers: they open the network's own address.
        {"..", "https://social.example/", "https://social.example/"},
        {".", "https://social.example/", "https://social.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LinksWorld web(RuntimePlatform::Android, false), app(RuntimePlatform::Android, true);
        web.manager->ShowFacebookPage(c.id);
        app.manager->ShowFacebookPage(c.id);
        EXPECT_THAT(web.urls.opened, ElementsAre(c.web));
        EXPECT_THAT(app.urls.opened, ElementsAre(c.app));
    }
}

TEST(LinkManager, TheAppIsLookedForAgainOnlyWhenAskedTo) {
    LinksWorld w(RuntimePlatform::IPhone, false);
    w.ios.openableUrls = {"fb://"}; // installed while the game runs
    w.manager->ShowFacebookPage("1");
    w.manager->DetectFacebookApp();
    w.manager->ShowFacebookPage("1");
    EXPECT_THAT(w.urls.opened, ElementsAre("https://social.example/1", "fb://page/1"));
}

} // namespace
} // namespace td::test
