#pragma once
// Numbers from outside (flags, scripts, stored values): taken whole or refused, never read up to
// the first bad character.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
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

/// A decimal number written in full as strtod reads it (blanks before it, an exponent, "inf"
/// and "nan" taken); none where the whole text is not one number or it is out of range. The
/// same as std::stod with its count of the characters used, without its exceptions (the
/// browser build is made without exception handling where it can be).
inline std::optional<double> ParseDouble(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

/// The same as ParseDouble for a float (std::stof's range).
inline std::optional<float> ParseFloat(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

} // namespace td
