/*
 * Forwards the platform's service calls to the page's td_ functions, passing strings as C strings
 * and turning integer results into bool.
 */
#include "platform/web/WebServices.h"

#include "platform/web/WebBindings.h"
#include "platform/web/WebPreferences.h"

#include <cstdlib>

namespace td::web {

bool WebUrlOpener::OpenUrl(const std::string& url) {
    return td_open_url(url.c_str()) != 0;
}

void PageAdNetwork::Begin(const Start& start) {
    td_ads_begin(start.network.c_str(), start.client.c_str(), start.testMode, start.standIn,
                 start.sound);
}

void PageAdNetwork::Sound(bool on) {
    td_ads_sound(on);
}

void PageAdNetwork::Request(int video) {
    td_ads_request(video);
}

void PageAdNetwork::Show(int video) {
    td_ads_show(video);
}

void PageAdNetwork::Drop(int video) {
    td_ads_drop(video);
}

void WebHaptics::Vibrate(int milliseconds) {
    td_vibrate(milliseconds);
}

std::optional<std::string> LocalStorage::Get(const std::string& key) {
    char* value = td_storage_get(key.c_str());
    if (!value) return std::nullopt;
    // The buffer is this method's to free, so the text is copied out first. Null means that there
    // is no value, which callers can tell from an empty string.
    std::string text(value);
    std::free(value);
    return text;
}

bool LocalStorage::Set(const std::string& key, const std::string& value) {
    return td_storage_set(key.c_str(), value.c_str()) != 0;
}

} // namespace td::web
