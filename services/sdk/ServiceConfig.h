#pragma once
// The identifiers that outside services issue to the game (advertising, games services, the
// stores, the social network). They are settings of the build, kept in assets/config.json;
// the front end reads them once at load and hands them over with the SdkBridges.

#include "services/sdk/SdkBridges.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace td {

/// Read once before the scene loads; constant for the run.
struct ServiceConfig {
    std::string adsApplicationId;
    std::string adsRewardedVideoUnitId;
    /// One identifier, registered with Google Play Games and Game Center alike.
    std::string leaderboardId;
    /// A web address of the social network ending in "/", to which a page id is appended.
    std::string socialPageAddress;
    /// The maker's name as the Google Play store lists it.
    std::string publisherName;
    /// The game's Android package name.
    std::string androidApplicationId;
    std::string appStoreDeveloperPage;
    /// "https://<App Store host>/app/id<digits>?action=write-review"
    std::string appStoreReviewPage;

    // The browser's ad network, optional: without a client the page shows no adverts.
    /// The network's file in the page's ad networks ("adplacement" when not set).
    std::string adsWebNetwork = "adplacement";
    /// The publisher id the network issued, e.g. "ca-pub-" and its digits; empty: no adverts.
    std::string adsWebClient{};
    /// The network serves only test adverts (for a test build; never in a release).
    bool adsWebTestMode = false;

    /// The game's own leaderboard server, optional ("leaderboard.server"): http:// or https://,
    /// host and port, without a trailing "/". Empty: no leaderboard where the phones' games
    /// services are missing.
    std::string leaderboardServer{};
};

/// The config.json key of each required setting, in the order above. The browser's ad network
/// is optional: "ads.web.network", "ads.web.client", "ads.web.testMode" ("on" or "off"), and
/// so is "leaderboard.server".
inline constexpr std::string_view kServiceConfigKeys[] = {
    "ads.applicationId",           "ads.rewardedVideoUnitId",  "gamesServices.leaderboardId",
    "links.socialPageAddress",     "links.publisherName",      "links.androidApplicationId",
    "links.appStoreDeveloperPage", "links.appStoreReviewPage",
};

/// The identifiers handed over with the SdkBridges, or empty ones where there are none.
inline const ServiceConfig& ServiceConfigOf(const Services& services) {
    static const ServiceConfig none;
    const ServiceConfig* config = BridgesOf(services).config;
    return config ? *config : none;
}

/// Fills out from the build's settings; file names the settings file in messages. Returns
/// what is missing or malformed, e.g. `assets/config.json: "links.socialPageAddress": ...`.
std::optional<std::string>
ReadServiceConfig(const std::map<std::string, std::string, std::less<>>& settings,
                  std::string_view file, ServiceConfig& out);

} // namespace td
