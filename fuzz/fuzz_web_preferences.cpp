// Fuzz target: the browser's stored preferences (the value under their key of localStorage).
// Whatever it holds, reading must not crash, an unreadable value is kept aside exactly, and
// what is stored afterwards reads back the same.

#include "backends/web/WebPreferences.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <limits>
#include <map>

namespace {

struct Store : td::web::IKeyValueStore {
    std::map<std::string, std::string> values;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Set(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    Store store;
    store.values[td::web::WebPreferences::kKey] = stored;
    td::Log log;
    td::web::WebPreferences first(store, log, "20260101-120000");
    if (!first.KeptAside().empty() && store.values[first.KeptAside()] != stored) std::abort();
    std::int32_t best = first.GetInt("HighScore");
    std::int32_t next = best == std::numeric_limits<std::int32_t>::max() ? 0 : best + 1;
    first.SetInt("HighScore", next);
    if (!first.Saved()) return 0;

    td::Log again;
    td::web::WebPreferences second(store, again, "20260101-120001");
    if (second.GetInt("HighScore") != next || !second.KeptAside().empty()) std::abort();
    return 0;
}
