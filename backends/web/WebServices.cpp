#include "backends/web/WebServices.h"

#include "backends/web/WebBindings.h"
#include "backends/web/WebPreferences.h"

#include <cstdlib>

namespace td::web {

bool WebUrlOpener::OpenUrl(const std::string& url, Failed) {
    return td_open_url(url.c_str()) != 0;
}

void WebHaptics::Vibrate(int milliseconds) {
    td_vibrate(milliseconds);
}

std::optional<std::string> LocalStorage::Get(const std::string& key) {
    char* value = td_storage_get(key.c_str());
    if (!value) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

bool LocalStorage::Set(const std::string& key, const std::string& value) {
    return td_storage_set(key.c_str(), value.c_str()) != 0;
}

} // namespace td::web
