#pragma once
// Requests to the game's own web services (the leaderboard). A front end that can reach a
// network hands one IHttpClient over in Services::http; the game never waits for an answer:
// it arrives later, on the main thread, from the main-thread queue.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace td {

struct HttpRequest {
    std::string method = "GET"; // GET, POST, PUT or DELETE
    /// http:// or https:// only; the client refuses any other scheme.
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 10;
};

struct HttpResponse {
    /// The server's status; 0 when none answered (no network, refused, timed out, too large).
    int status = 0;
    std::string body;
    /// Lower-case names.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Why there is no status, in a log line's words; empty when the server answered.
    std::string error;

    /// The value of a header (case-insensitive name), or empty.
    std::string Header(const std::string& name) const;
};

/// Sends requests off the main thread. Each answer is handed to the main thread once, in the
/// order the requests finish; none is handed over after the client is destroyed.
class IHttpClient {
public:
    using Done = std::function<void(const HttpResponse&)>;
    virtual ~IHttpClient() = default;
    virtual void Send(HttpRequest request, Done done) = 0;
};

/// The largest answer a client takes; a longer one is an error, not a truncated body.
inline constexpr std::size_t kHttpMostResponseBytes = std::size_t(1) << 20;

} // namespace td
