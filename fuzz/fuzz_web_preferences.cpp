// Fuzz target: the browser's stored preferences (the value under their key of localStorage).
// Whatever it holds, reading must not crash, an unreadable value is kept aside exactly, and
// what is stored afterwards reads back the same.

#include "backends/web/WebPreferences.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Page storage kept in a map in memory. Set takes each write and returns true, so the preferences
// under test never meet a refused write here.
struct Store : td::web::IPageStorage {
    std::map<std::string, std::string> values;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Set(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }
    void Remove(const std::string& key) override { values.erase(key); }
    std::vector<std::string> Keys(const std::string& prefix) override {
        std::vector<std::string> keys;
        // A match counts only at position 0, so "ab" finds "abc" but not "cab"; an empty prefix
        // matches every key.
        for (const auto& [k, v] : values)
            if (k.rfind(prefix, 0) == 0) keys.push_back(k);
        return keys;
    }
    bool Copy(const std::string& from, const std::string& to) override {
        auto it = values.find(from);
        // A missing source gives false before Set runs, so `to` keeps what it held.
        return it != values.end() && Set(to, std::string(it->second));
    }
    bool Same(const std::string& a, const std::string& b) override {
        auto x = values.find(a), y = values.find(b);
        // Two absent keys do not count as the same.
        return x != values.end() && y != values.end() && x->second == y->second;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    Store store;
    // Put in before the preferences are built, so they meet the bytes as a value left by an
    // earlier session.
    store.values[td::web::WebPreferences::kKey] = stored;
    td::Log log;
    td::web::WebPreferences first(store, nullptr, log, "20260101-120000");
    // An absent key reads as an empty string through operator[], so a kept-aside name that holds
    // nothing also aborts, unless the input was empty.
    if (!first.KeptAside().empty() && store.values[first.KeptAside()] != stored) std::abort();
    std::int32_t best = first.GetInt("HighScore");
    // The next value must differ from the one read without overflowing: 41 gives 42, and
    // 2147483647 gives 0.
    std::int32_t next = best == std::numeric_limits<std::int32_t>::max() ? 0 : best + 1;
    first.SetInt("HighScore", next);
    if (!first.Saved()) return 0;

    td::Log again;
    // A new reader on the same store stands for the next session: it must find the number just
    // written and have nothing to set aside.
    td::web::WebPreferences second(store, nullptr, again, "20260101-120001");
    if (second.GetInt("HighScore") != next || !second.KeptAside().empty()) std::abort();
    return 0;
}
