/*
 * Looks up a response header by scanning the list without regard to letter case; the first match
 * wins and no match gives an empty string.
 */
#include "engine/core/Http.h"

#include <algorithm>
#include <cctype>

namespace td {

std::string HttpResponse::Header(const std::string& name) const {
    auto same = [&](const std::string& other) {
        return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    for (const auto& [key, value] : headers)
        if (same(key)) return value;
    return {};
}

} // namespace td
