#pragma once
// The stored text of the preferences, the same on the desktop and in the browser: one JSON
// object of 32-bit whole numbers, {"HighScore": 57, "Music": 0}, each key once, a best score
// 0 and up. The game writes some 40 bytes; a text past kMaxPreferencesBytes is not the
// game's, and is refused before it is parsed.
// Only for code that links nlohmann-json (the backends' preferences).

#include "engine/core/Preferences.h"
#include "engine/data/JsonText.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace td {

inline constexpr std::size_t kMaxPreferencesBytes = 64 * 1024;

struct StoredPreferences {
    std::map<std::string, std::int32_t> values;
    /// Why the text cannot be used ("not JSON (...)", "/HighScore: -1 is below 0"); empty
    /// when it can.
    std::string problem;
};

inline StoredPreferences ReadStoredPreferences(const std::string& text,
                                               const PreferenceRules& rules) {
    StoredPreferences out;
    if (text.size() > kMaxPreferencesBytes) {
        out.problem = "larger than " + std::to_string(kMaxPreferencesBytes / 1024) + " KiB (" +
                      std::to_string(text.size()) + " bytes)";
        return out;
    }
    // The parser would end the text at a NUL and take what came before.
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        out.problem = "not JSON (a NUL byte at byte " + std::to_string(nul) + ")";
        return out;
    }
    JsonText parsed = ParseJson(text);
    // The parser refuses a key given twice, of which the first may be the one that mattered.
    if (!parsed.repeatedKey.empty()) {
        out.problem = "/" + parsed.repeatedKey + " is given more than once";
        return out;
    }
    if (!parsed.ok) {
        auto start = parsed.message.find("] ");
        out.problem =
            "not JSON (" +
            (start == std::string::npos ? parsed.message : parsed.message.substr(start + 2)) + ")";
        return out;
    }
    const nlohmann::json& json = parsed.value;
    if (!json.is_object()) {
        out.problem = "not a JSON object of numbers";
        return out;
    }
    for (auto& [key, value] : json.items()) {
        if (!JsonInt32(value)) {
            out.problem = "/" + key + ": " + value.dump() + " is not a 32-bit whole number";
            return out;
        }
        std::int32_t number = value.get<std::int32_t>();
        if (number < 0 && rules.IsBestScore(key)) {
            out.problem = "/" + key + ": " + value.dump() + " is below 0, and it is a best score";
            return out;
        }
        out.values[key] = number;
    }
    return out;
}

} // namespace td
