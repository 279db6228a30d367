/*
 * Holds the preferences in memory and keeps them in step with the page's storage and the optional
 * durable store. Construction reads both; after that a change goes through Write, which reads the
 * page's storage again, merges it and stores the result. Load turns an unusable value into
 * "absent" after trying to move it aside, and clears writable_ through MoveAside when that fails.
 * Reads are served from values_, while scores from KeepAtLeast wait in kept_ and join the others
 * when written.
 */
#include "backends/web/WebPreferences.h"

#include "engine/data/PreferencesText.h"

#include <algorithm>

namespace td::web {

namespace {

std::string Quoted(const std::string& key) {
    return "\"" + key + "\"";
}

} // namespace

WebPreferences::WebPreferences(IPageStorage& store, IKeyValueStore* durable, Log& log,
                               std::string timestamp, PreferenceRules rules)
    : store_(store), durable_(durable), log_(log), timestamp_(std::move(timestamp)),
      rules_(std::move(rules)) {
    Read();
}

void WebPreferences::Read() {
    // The page's storage comes first because it replaces values_ whole; the durable copy is then
    // merged into it and can add or raise best scores.
    if (auto read = Load(true)) values_ = std::move(*read);
    ReadDurable();
}

void WebPreferences::ReadDurable() {
    if (!durable_) return;
    std::optional<std::string> text = durable_->Get(kKey);
    if (!text) return;
    StoredPreferences stored = ReadStoredPreferences(*text, rules_);
    if (!stored.problem.empty()) {
        // Only a copy of the best scores, rewritten with the next best.
        log_.Warning("The durable copy of the best score is unusable (" + stored.problem +
                     "); the page's storage alone counts");
        // durableText_ stays empty here, so the next Write that has a best score replaces the
        // unusable copy.
        return;
    }
    durableText_ = *text;
    TakeIn(stored.values, true);
}

std::optional<std::map<std::string, std::int32_t>> WebPreferences::Load(bool atStart) {
    std::optional<std::string> text = store_.Get(kKey);
    if (!text) return std::nullopt;
    StoredPreferences stored = ReadStoredPreferences(*text, rules_);
    if (stored.problem.empty()) return std::move(stored.values);
    // The caller gets the same answer as for an absent value, but writable_ may now be false.
    MoveAside(stored.problem, atStart);
    return std::nullopt;
}

bool WebPreferences::MoveAside(const std::string& problem, bool atStart) {
    const std::string what = "Stored preferences " + Quoted(kKey) + " are unusable (" + problem +
                             ")" + (atStart ? "" : " (found so while saving)");
    const std::string then = atStart ? " and started with defaults" : "";
    // The same bad value found again (a visit that saved nothing since) is kept once.
    std::vector<std::string> asides = store_.Keys(kAsidePrefix);
    for (const std::string& key : asides)
        if (store_.Same(kKey, key)) {
            store_.Remove(kKey);
            keptAside_ = key;
            log_.Error(what + "; kept as " + Quoted(key) + " already" + then);
            return true;
        }

    std::string aside = kAsidePrefix + timestamp_;
    // A name already in use gets a number: with the plain timestamp taken, "-2" is tried, then
    // "-3".
    for (int n = 2; std::find(asides.begin(), asides.end(), aside) != asides.end(); ++n)
        aside = kAsidePrefix + timestamp_ + "-" + std::to_string(n);
    // Each refused copy gives up one older aside and tries again, so the loop ends with a copy
    // made or with no asides left.
    while (!store_.Copy(kKey, aside))
        if (!DropOldestAside()) {
            // Never overwrite what we could not read.
            writable_ = false;
            log_.Error(what + " and cannot be kept aside (the browser's storage refused); " +
                       (atStart ? "starting with defaults, and n" : "n") +
                       "othing will be saved this visit");
            return false;
        }
    // Removed once the copy has succeeded, so the unreadable value is under at least one key
    // throughout.
    store_.Remove(kKey);
    keptAside_ = aside;
    log_.Error(what + "; kept them as " + Quoted(aside) + then);
    return true;
}

bool WebPreferences::DropOldestAside() {
    std::vector<std::string> asides = store_.Keys(kAsidePrefix);
    if (asides.empty()) return false;
    // Named by the time they were found: the first in order is the oldest.
    std::string oldest = *std::min_element(asides.begin(), asides.end());
    store_.Remove(oldest);
    log_.Warning("The browser's storage is full: removed the oldest kept-aside preferences " +
                 Quoted(oldest) + " to make room");
    return true;
}

void WebPreferences::TakeIn(const std::map<std::string, std::int32_t>& stored,
                            bool bestScoresOnly) {
    for (auto& [key, value] : stored) {
        bool best = rules_.IsBestScore(key);
        if (bestScoresOnly && !best) continue;
        auto mine = values_.find(key);
        // A key not held yet is taken in; a held one gives way just to a higher best score. With
        // 40 held, a stored 57 replaces it and a stored 30 does not.
        if (mine != values_.end() && !(best && value > mine->second)) continue;
        // Not what this visit kept itself, which its menu has yet to see beat the best.
        auto kept = kept_.find(key);
        if (!best || kept == kept_.end() || value > kept->second) values_[key] = value;
    }
}

std::int32_t WebPreferences::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void WebPreferences::SetInt(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    // An unchanged value costs no write to the stores.
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    Write();
}

void WebPreferences::KeepAtLeast(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second >= value) return;
    auto kept = kept_.find(key);
    if (kept != kept_.end() && kept->second >= value) return;
    // Goes into kept_ and not values_, so GetInt still answers the old best: with 40 held and 57
    // kept, it returns 40 while 57 is what gets stored.
    kept_[key] = value;
    Write();
}

void WebPreferences::StorageChanged() {
    if (!writable_) return;
    // Merges into memory without writing back; the other settings of this tab stay as they are.
    if (auto stored = Load(false)) TakeIn(*stored, true);
}

void WebPreferences::Write() {
    if (!writable_) return;
    // Another tab may have written since this one read the value.
    if (auto stored = Load(false)) TakeIn(*stored, false);
    // Checked again because Load may just have met an unreadable value it could not keep aside,
    // and writing now would overwrite it.
    if (!writable_) return;
    // A copy, so that the kept scores reach the stores without showing up in values_.
    std::map<std::string, std::int32_t> out = values_;
    for (auto& [key, value] : kept_) {
        auto it = out.find(key);
        if (it == out.end() || it->second < value) out[key] = value;
    }
    nlohmann::json json = nlohmann::json::object(), best = nlohmann::json::object();
    for (auto& [k, v] : out) {
        json[k] = v;
        if (rules_.IsBestScore(k)) best[k] = v;
    }
    const std::string text = json.dump();
    // saved_ ends up with the result of the last attempt, after as many asides as needed were
    // removed.
    while (!(saved_ = store_.Set(kKey, text)))
        if (!DropOldestAside()) break;
    // The durable store is written when the text of the best scores differs from what it last
    // held, so changing another setting does not touch it. After a failed write durableText_ keeps
    // its old text, and the next Write tries again.
    if (durable_ && !best.empty() && best.dump() != durableText_) {
        if (durable_->Set(kKey, best.dump()))
            durableText_ = best.dump();
        else
            saved_ = false;
    }
    // Once per visit: a full store stays full, and every change would say the same.
    if (!saved_ && !warned_) {
        warned_ = true;
        log_.Error("Cannot save the preferences in the browser's storage (it refused or is "
                   "full); they are kept for this visit only");
    }
}

} // namespace td::web
