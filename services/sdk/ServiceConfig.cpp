/*
 * Checks a map of settings and copies the values into a ServiceConfig. ReadServiceConfig goes
 * through the required keys in table order, then the optional web advert settings, then the
 * optional leaderboard server. The first problem ends the run with a text naming the file and the
 * key; no value means success. Fields are written as their checks pass, so after an error the
 * output may be partly filled.
 */
#include "services/sdk/ServiceConfig.h"

#include <cctype>

namespace td {

namespace {

// The range includes the space, which HasSpace looks for separately. Letters outside ASCII fail,
// because their UTF-8 bytes are all 0x80 or above.
bool IsAsciiPrintable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

bool HasSpace(std::string_view text) {
    // Read as unsigned char because std::isspace is undefined for negative values, which a plain
    // char may hold.
    for (unsigned char c : text)
        if (std::isspace(c)) return true;
    return false;
}

/// "https://host..." with a host; what follows the host is the rest.
bool SplitHttpsUrl(std::string_view url, std::string_view& rest) {
    constexpr std::string_view scheme = "https://";
    // substr clamps its length, so a text shorter than the scheme simply compares unequal. The
    // comparison is case-sensitive.
    if (url.substr(0, scheme.size()) != scheme) return false;
    std::string_view afterScheme = url.substr(scheme.size());
    std::size_t hostEnd = afterScheme.find_first_of("/?#");
    std::string_view host = afterScheme.substr(0, hostEnd);
    // Text before an '@' is user information, and the real host would come after it.
    if (host.empty() || host.find('@') != std::string_view::npos) return false;
    // substr throws when it starts beyond the end, so a URL with nothing after the host gets an
    // empty rest instead.
    rest = hostEnd == std::string_view::npos ? std::string_view{} : afterScheme.substr(hostEnd);
    return true;
}

bool IsPackageName(std::string_view name) {
    // Two or more dot-separated segments, each a letter followed by letters, digits or '_'.
    int segments = 0;
    std::size_t start = 0;
    // The bound includes name.size() so that a trailing dot is caught: "com." starts a second
    // segment at 4, which is empty and refused. For "com.example" the start moves from 0 to 4 to
    // 12, past the size of 11, and the loop ends with two segments.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || !std::isalpha(static_cast<unsigned char>(segment[0]))) return false;
        for (unsigned char c : segment)
            if (!std::isalnum(c) && c != '_') return false;
        ++segments;
        start = end + 1;
    }
    return segments >= 2;
}

bool IsReviewPage(std::string_view url) {
    std::string_view rest;
    if (!SplitHttpsUrl(url, rest)) return false;
    constexpr std::string_view path = "/app/id", query = "?action=write-review";
    if (rest.substr(0, path.size()) != path) return false;
    rest.remove_prefix(path.size());
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
        ++digits;
    // What follows the digits must equal the query exactly, so "/app/id123?action=write-review"
    // passes, while an extra parameter or a slash after the digits fails.
    return digits > 0 && rest.substr(digits) == query;
}

// Neither '.' nor '/' gets through, so the name cannot hold an extension or lead into another
// directory.
bool IsNetworkName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (unsigned char c : name)
        if (!std::islower(c) && !std::isdigit(c) && c != '-') return false;
    return true;
}

/// "ca-pub-" and 10 to 20 digits: the Ad Placement API's publisher id.
bool IsAdPlacementClient(std::string_view client) {
    constexpr std::string_view prefix = "ca-pub-";
    if (client.substr(0, prefix.size()) != prefix) return false;
    std::string_view digits = client.substr(prefix.size());
    if (digits.size() < 10 || digits.size() > 20) return false;
    for (unsigned char c : digits)
        if (!std::isdigit(c)) return false;
    return true;
}

/// Another network's client: letters, digits, '-', '_' and '.', at most 64.
bool IsClientId(std::string_view client) {
    if (client.empty() || client.size() > 64) return false;
    for (unsigned char c : client)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// The browser's ad network. The client goes into the page's script tag and the ad script's
// address, so only the characters such an id has get through.
std::optional<std::string>
ReadWebAds(const std::map<std::string, std::string, std::less<>>& settings, std::string_view file,
           ServiceConfig& out) {
    auto where = [&](std::string_view key) {
        return std::string(file) + ": \"" + std::string(key) + "\": ";
    };
    // A missing key and an empty value both give null, so an optional setting left blank keeps
    // what the output already holds. The pointer refers into the settings map.
    auto value = [&](std::string_view key) -> const std::string* {
        auto it = settings.find(key);
        return it == settings.end() || it->second.empty() ? nullptr : &it->second;
    };
    // The network is read before the client, because the client's check depends on the network
    // stored in the output.
    if (const std::string* network = value("ads.web.network")) {
        if (!IsNetworkName(*network))
            return where("ads.web.network") +
                   "needs the name of an ad network's file: lower-case letters, digits and '-'";
        out.adsWebNetwork = *network;
    }
    if (const std::string* client = value("ads.web.client")) {
        // This network has the stricter form and gets its own message; its ids also satisfy the
        // general check below.
        if (out.adsWebNetwork == "adplacement" && !IsAdPlacementClient(*client))
            return where("ads.web.client") + "needs a publisher id such as ca-pub-0123456789012345";
        if (!IsClientId(*client))
            return where("ads.web.client") +
                   "holds characters other than letters, digits, '-', '_' and '.'";
        out.adsWebClient = *client;
    }
    if (const std::string* test = value("ads.web.testMode")) {
        if (*test != "on" && *test != "off")
            return where("ads.web.testMode") + "needs \"on\" or \"off\"";
        out.adsWebTestMode = *test == "on";
    }
    return std::nullopt;
}

/// http:// or https://, a host of letters, digits, '.', '-' (or an IPv4 address), an optional
/// port and an optional path: an address the requests' paths are appended to.
bool IsServerAddress(std::string_view url) {
    std::string_view rest;
    if (url.substr(0, 7) == "http://")
        rest = url.substr(7);
    else if (url.substr(0, 8) == "https://")
        rest = url.substr(8);
    else
        return false;
    std::size_t hostEnd = rest.find_first_of(":/");
    std::string_view host = rest.substr(0, hostEnd);
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    rest = hostEnd == std::string_view::npos ? std::string_view{} : rest.substr(hostEnd);
    if (!rest.empty() && rest[0] == ':') {
        // Starts at 1 to step over the colon, so a result of 1 means no digits and 6 means five,
        // the longest port accepted.
        std::size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits == 1 || digits > 6) return false;
        rest.remove_prefix(digits);
    }
    // '?', '#' and '%' are refused, so a request path appended later remains part of the path.
    for (unsigned char c : rest)
        if (!std::isalnum(c) && c != '/' && c != '.' && c != '-' && c != '_') return false;
    // Catches text stuck to the port, as in ":80abc", where "abc" is left over.
    return rest.empty() || rest[0] == '/';
}

} // namespace

std::optional<std::string>
ReadServiceConfig(const std::map<std::string, std::string, std::less<>>& settings,
                  std::string_view file, ServiceConfig& out) {
    // Must stay in the order of kServiceConfigKeys, since both are read with the same index. The
    // static_assert compares only the lengths; two swapped entries would compile and store values
    // in the wrong fields.
    std::string* fields[] = {&out.adsApplicationId,      &out.adsRewardedVideoUnitId,
                             &out.leaderboardId,         &out.socialPageAddress,
                             &out.publisherName,         &out.androidApplicationId,
                             &out.appStoreDeveloperPage, &out.appStoreReviewPage};
    static_assert(std::size(fields) == std::size(kServiceConfigKeys));
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        std::string_view key = kServiceConfigKeys[i];
        auto where = std::string(file) + ": \"" + std::string(key) + "\": ";
        auto it = settings.find(key);
        if (it == settings.end()) return where + "missing; every outside service needs its id";
        const std::string& value = it->second;
        if (value.empty()) return where + "is empty";
        if (!IsAsciiPrintable(value)) return where + "holds characters other than printable ASCII";
        // A publisher's name may contain spaces; tabs and line breaks were already refused as
        // unprintable.
        bool spacesAllowed = key == "links.publisherName";
        if (!spacesAllowed && HasSpace(value)) return where + "holds a space";
        std::string_view rest;
        if (key == "links.socialPageAddress" &&
            (!SplitHttpsUrl(value, rest) || value.back() != '/' ||
             rest.find_first_of("?#") != std::string_view::npos))
            return where + "needs an https:// address with no query, ending in \"/\"";
        if (key == "links.appStoreDeveloperPage" && !SplitHttpsUrl(value, rest))
            return where + "needs an https:// address";
        if (key == "links.appStoreReviewPage" && !IsReviewPage(value))
            return where + "needs the form https://<host>/app/id<digits>?action=write-review";
        if (key == "links.androidApplicationId" && !IsPackageName(value))
            return where + "needs an Android package name such as com.example.game";
        *fields[i] = value;
    }
    if (auto error = ReadWebAds(settings, file, out)) return error;
    if (auto it = settings.find("leaderboard.server");
        it != settings.end() && !it->second.empty()) {
        std::string server = it->second;
        while (!server.empty() && server.back() == '/')
            server.pop_back();
        if (!IsServerAddress(server))
            return std::string(file) +
                   ": \"leaderboard.server\": needs an http:// or https:// address of a host, "
                   "with an optional port and path, such as https://scores.example.com";
        out.leaderboardServer = server;
    }
    return std::nullopt;
}

} // namespace td
