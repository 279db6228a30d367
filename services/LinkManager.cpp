/*
 * Opens each external link by the route the platform offers: a bridge call on the phones, the
 * engine's URL opening elsewhere, with the social-network page going through that opening on every
 * platform. Text that joins an address as an identifier or a publisher name passes through
 * PercentEncode first. The flag DetectFacebookApp sets at start decides between the app's own
 * scheme and the web page. Pages sent through OpenWebPage end in the LinkFailed event when they
 * cannot be opened.
 */
#include "services/LinkManager.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "services/sdk/NativeBridges.h"
#include "services/sdk/ServiceConfig.h"

namespace td {

namespace {

// Null when either the platform or its bridge does not match, so callers make both checks with one
// pointer test.
IAndroidBridge* AndroidOf(const Services& services) {
    return services.platform == RuntimePlatform::Android ? BridgesOf(services).android : nullptr;
}

IIosBridge* IosOf(const Services& services) {
    return services.platform == RuntimePlatform::IPhone ? BridgesOf(services).ios : nullptr;
}
} // namespace

std::string PercentEncode(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: with a signed char, a UTF-8 byte such as 0xC3 would be negative
    // and c >> 4 would index before the start of hex.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            // One byte becomes three characters, high half first: "/" is 0x2F and comes out as
            // "%2F", a space (0x20) as "%20".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

void LinkManager::Start() {
    DetectFacebookApp();
}

void LinkManager::DetectFacebookApp() {
    // With neither bridge at hand the flag keeps its value, false at first, so pages open on the
    // web.
    const Services& services = GetServices();
    if (IAndroidBridge* android = AndroidOf(services))
        facebookIsInstalled = android->HasLaunchIntentForPackage(kFacebookPackage);
    else if (IIosBridge* ios = IosOf(services))
        facebookIsInstalled = ios->CanOpenUrl(kFacebookScheme);
}

void LinkManager::ShowFacebookPage(std::string facebookPageID) {
    // "." and ".." survive encoding (browsers read even "%2e%2e" as "..") and would step out
    // of the page path: they name no page.
    if (facebookPageID == "." || facebookPageID == "..") {
        GetServices().log->Warning("LinkManager: \"" + facebookPageID +
                                   "\" is not a page identifier");
        // An empty identifier fails the app test below, so the configured address opens with
        // nothing added.
        facebookPageID.clear();
    }
    std::string page = PercentEncode(facebookPageID);
    std::string url = facebookIsInstalled && !facebookPageID.empty()
                          ? kFacebookPagePrefix + page
                          : ServiceConfigOf(GetServices()).socialPageAddress + page;
    OpenWebPage(url);
}

void LinkManager::OpenWebPage(const std::string& url) {
    IUrlOpener* urls = GetServices().urls;
    // The opener may report after this component is gone; the weak handle then drops the report.
    Weak<LinkManager> self(this);
    auto failedLater = [self] {
        if (LinkManager* links = self.Get()) links->SayLinkFailed();
    };
    if (urls && urls->OpenUrl(url, failedLater)) return;
    SayLinkFailed();
}

void LinkManager::SayLinkFailed() {
    if (LinkFailed) LinkFailed->Raise();
}

void LinkManager::ShowCompanyAppStorePage() {
    const Services& services = GetServices();
    if (services.platform == RuntimePlatform::Android) {
        if (IAndroidBridge* android = AndroidOf(services))
            android->StartActivity(
                {kViewAction,
                 kStoreSearchPublisher + PercentEncode(ServiceConfigOf(services).publisherName)});
        // Returns even without a bridge, so an Android build cannot fall through to the iOS store
        // page.
        return;
    }
    OpenIosOrWebPage(ServiceConfigOf(services).appStoreDeveloperPage);
}

void LinkManager::ShowRatePage() {
    const Services& services = GetServices();
    if (services.platform == RuntimePlatform::Android) {
        if (IAndroidBridge* android = AndroidOf(services))
            android->StartActivity(
                {kViewAction, kStoreDetails + ServiceConfigOf(services).androidApplicationId});
        return;
    }
    // Version 11 gets the prompt inside the game; version 10 goes on to the store's review page.
    if (IIosBridge* ios = IosOf(services);
        ios && ios->MajorSystemVersion() >= kInAppReviewSinceIos) {
        ios->RequestReview();
        return;
    }
    OpenIosOrWebPage(ServiceConfigOf(services).appStoreReviewPage);
}

void LinkManager::OpenIosOrWebPage(const std::string& url) {
    const Services& services = GetServices();
    if (IIosBridge* ios = IosOf(services)) {
        ios->OpenUrl(url);
        return;
    }
    // A desktop player expects the button to open something: the same page, in the browser.
    if (services.platform == RuntimePlatform::Other) OpenWebPage(url);
}

} // namespace td
