#pragma once
// External links: the maker's page on the social network, the maker's games in the store and
// the game's rating page.

#include "engine/core/Scene.h"
#include "events/GameEvent.h"

#include <string>
#include <string_view>

namespace td {

/// Opens pages outside the game: Android store links through VIEW intents (SdkBridges::android),
/// iOS store links and the review prompt through SdkBridges::ios, the social-network page and
/// the desktop's pages through the engine's URL opening (Services::urls). Addresses come from
/// the build's settings. Main thread only; keeps no state but whether the social-network app
/// is installed. Lives as long as its object.
class LinkManager : public ComponentOf<LinkManager> {
public:
    static constexpr const char* kTypeName = "LinkManager";

    /// Raised when a page that goes through the engine's URL opening could not be opened, so
    /// that the screen can say so: at once, or later when the system's opener reports that it
    /// failed. Designer data; optional.
    GameEvent* LinkFailed = nullptr;

    /// Looks for the social-network app; runs at start and may be run again.
    void DetectFacebookApp();
    /// Opens the page facebookPageID, in the app when installed. The id comes from designer
    /// data and is percent-encoded, so it can never change the address it is put into.
    void ShowFacebookPage(std::string facebookPageID);
    /// Opens the maker's list of games in the store.
    void ShowCompanyAppStorePage();
    /// Lets the player rate the game.
    void ShowRatePage();

    bool FacebookIsInstalled() const { return facebookIsInstalled; }

    static constexpr const char* kFacebookPackage = "com.facebook.katana";
    static constexpr const char* kFacebookScheme = "fb://";
    static constexpr const char* kFacebookPagePrefix = "fb://page/";
    static constexpr const char* kViewAction = "android.intent.action.VIEW";
    static constexpr const char* kStoreSearchPublisher = "market://search?q=pub:";
    static constexpr const char* kStoreDetails = "market://details?id=";
    /// From this major iOS version on, StoreKit's in-app review prompt is asked for.
    static constexpr int kInAppReviewSinceIos = 11;

protected:
    void Start() override;

private:
    void OpenIosOrWebPage(const std::string& url);
    /// Opens url through the engine's URL opening, or reports that it could not.
    void OpenWebPage(const std::string& url);
    void SayLinkFailed();

    bool facebookIsInstalled = false;
};

/// Percent-encodes every byte but RFC 3986's unreserved characters (letters, digits, "-._~").
std::string PercentEncode(std::string_view text);

} // namespace td
