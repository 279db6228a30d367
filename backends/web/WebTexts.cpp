/*
 * Keeps a map of texts in memory, filled from one JSON object when constructed. Reads come from
 * the map, and each SetText writes the whole object back.
 */
#include "backends/web/WebTexts.h"

#include "engine/data/JsonText.h"

#include <nlohmann/json.hpp>

namespace td::web {

WebTexts::WebTexts(IPageStorage& store, Log& log, const std::string& timestamp)
    : store_(store), log_(log) {
    auto text = store_.Get(kKey);
    if (!text) return;
    nlohmann::json json = ParseJson(*text).value;
    // A single value that is not a string makes the whole object unusable.
    bool usable = json.is_object();
    if (usable)
        for (auto& [key, value] : json.items()) {
            if (!value.is_string()) {
                usable = false;
                break;
            }
            texts_[key] = value.get<std::string>();
        }
    if (usable) return;
    // Drops the entries read before the bad one, so the visit starts empty and not with half an
    // object.
    texts_.clear();
    std::string aside = std::string(kKey) + ".unreadable-" + timestamp;
    if (store_.Copy(kKey, aside)) {
        log_.Error(std::string(kKey) + " is unreadable; kept it as " + aside +
                   " and started without it");
        // Removed after the copy succeeded, so the text is not lost between the two steps.
        store_.Remove(kKey);
    } else {
        log_.Error(std::string(kKey) + " is unreadable and cannot be kept aside");
    }
}

std::optional<std::string> WebTexts::GetText(const std::string& key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? std::nullopt : std::optional(it->second);
}

bool WebTexts::SetText(const std::string& key, const std::string& value) {
    // Memory is changed first: when the store refuses, the caller gets false but GetText still
    // returns the new text.
    texts_[key] = value;
    if (store_.Set(kKey, nlohmann::json(texts_).dump())) return true;
    log_.Warning(std::string(kKey) + " cannot be stored (the page's storage is full or refused)");
    return false;
}

} // namespace td::web
