#pragma once
// Whole numbers from outside (flags, scripts, stored values): taken whole or refused, never read
// up to the first bad character.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace td {

/// A 32-bit whole number written in full: an optional '-', then digits, nothing else.
inline std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return value;
}

} // namespace td
