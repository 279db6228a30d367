/*
 * Carries calls for links, vibration and the two stores over to the page's functions. Arguments go
 * out as C strings, a nonzero answer becomes true, and text that comes back passes through one
 * helper that copies and frees it.
 */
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

namespace {

// Takes ownership of the page's string, which must come from malloc. Null means no value and stays
// distinct from an empty string.
std::optional<std::string> Taken(char* value) {
    if (!value) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

} // namespace

std::optional<std::string> LocalStorage::Get(const std::string& key) {
    return Taken(td_storage_get(key.c_str()));
}

bool LocalStorage::Set(const std::string& key, const std::string& value) {
    return td_storage_set(key.c_str(), value.c_str()) != 0;
}

void LocalStorage::Remove(const std::string& key) {
    td_storage_remove(key.c_str());
}

std::vector<std::string> LocalStorage::Keys(const std::string& prefix) {
    std::vector<std::string> keys;
    std::string lines = Taken(td_storage_keys(prefix.c_str())).value_or("");
    // The page lists one key per line: "a\nb" gives "a" and "b", and a newline at the very end
    // adds no empty key.
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        // The last line may have no newline; it then runs to the end, and start moves past it and
        // ends the loop.
        if (end == std::string::npos) end = lines.size();
        keys.push_back(lines.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

bool LocalStorage::Copy(const std::string& from, const std::string& to) {
    return td_storage_copy(from.c_str(), to.c_str()) != 0;
}

bool LocalStorage::Same(const std::string& a, const std::string& b) {
    return td_storage_same(a.c_str(), b.c_str()) != 0;
}

std::optional<std::string> DurableStorage::Get(const std::string& key) {
    return Taken(td_durable_get(key.c_str()));
}

bool DurableStorage::Set(const std::string& key, const std::string& value) {
    return td_durable_set(key.c_str(), value.c_str()) != 0;
}

} // namespace td::web
