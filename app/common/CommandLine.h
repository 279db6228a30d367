#pragma once
// Number parsing shared by the front ends' command lines: a flag's value is taken whole or
// refused, never read up to the first bad character or thrown about.

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace td {

/// Decimal digits only, at most max.
inline bool WholeNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoull(text);
    return out <= max;
}

/// A finite number written in full.
inline bool DecimalNumber(const std::string& text, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && std::isfinite(out);
    } catch (const std::exception&) {
        return false;
    }
}

/// Why a flag's value cannot name a file: an empty name, or a folder (which opens and then
/// reads as an empty file, so a script of nothing would play); nothing when it may be opened.
inline std::optional<std::string> FileNameProblem(const std::string& flag,
                                                  const std::string& name) {
    if (name.empty()) return flag + " needs a file name, not an empty one";
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return flag + ": \"" + name + "\" is a folder";
    return std::nullopt;
}

} // namespace td
