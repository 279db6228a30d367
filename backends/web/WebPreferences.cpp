#include "backends/web/WebPreferences.h"

#include "engine/data/JsonText.h"

#include <cstdint>
#include <limits>

namespace td::web {

WebPreferences::WebPreferences(IKeyValueStore& store, Log& log, std::string timestamp)
    : store_(store), log_(log) {
    Read(timestamp);
}

void WebPreferences::Read(const std::string& timestamp) {
    std::optional<std::string> text = store_.Get(kKey);
    if (!text) return;
    std::string problem;
    JsonText parsed = ParseJson(*text);
    const nlohmann::json& json = parsed.value;
    if (!parsed.ok) {
        problem = "not JSON";
    } else if (!json.is_object()) {
        problem = "not a JSON object";
    } else {
        std::map<std::string, std::int32_t> read;
        for (auto& [key, value] : json.items()) {
            bool whole =
                value.is_number_integer() &&
                (value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t(INT32_MAX)
                                            : value.get<std::int64_t>() >= INT32_MIN &&
                                                  value.get<std::int64_t>() <= INT32_MAX);
            if (!whole) {
                problem = "/" + key + ": " + value.dump() + " is not a 32-bit whole number";
                break;
            }
            read[key] = value.get<std::int32_t>();
        }
        if (problem.empty()) {
            values_ = std::move(read);
            return;
        }
    }
    // Never overwrite what we could not read: keep it under a key of its own.
    std::string aside = std::string(kKey) + ".unreadable-" + timestamp;
    for (int n = 2; store_.Get(aside); ++n)
        aside = std::string(kKey) + ".unreadable-" + timestamp + "-" + std::to_string(n);
    if (!store_.Set(aside, *text)) {
        writable_ = false;
        log_.Error(std::string("Stored preferences \"") + kKey + "\" are unusable (" + problem +
                   ") and cannot be kept aside (the browser's storage refused); starting with "
                   "defaults, and nothing will be saved this visit");
        return;
    }
    keptAside_ = aside;
    log_.Error(std::string("Stored preferences \"") + kKey + "\" are unusable (" + problem +
               "); kept them as \"" + aside + "\" and started with defaults");
}

std::int32_t WebPreferences::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void WebPreferences::SetInt(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    if (!writable_) return;
    nlohmann::json json = nlohmann::json::object();
    for (auto& [k, v] : values_)
        json[k] = v;
    saved_ = store_.Set(kKey, json.dump());
    // Once per visit: a full store stays full, and every change would say the same.
    if (!saved_ && !warned_) {
        warned_ = true;
        log_.Error("Cannot save the preferences in the browser's storage (it refused or is "
                   "full); they are kept for this visit only");
    }
}

} // namespace td::web
