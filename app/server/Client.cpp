/*
 * Carries requests to the leaderboard's HTTP API and folds each outcome into one ApiAnswer. The
 * public calls choose the path, token and JSON body, and Call does the exchange over the one
 * connection object the client owns. Failures come back in the answer's status and error.
 */
#include "app/server/Client.h"

#include <httplib.h>

namespace td::server {

LeaderboardClient::LeaderboardClient(const std::string& url)
    : http_(std::make_unique<httplib::Client>(url)) {
    // The second argument is microseconds, so these are whole seconds.
    http_->set_connection_timeout(5, 0);
    http_->set_read_timeout(30, 0);
    http_->set_tcp_nodelay(true);
}

// Defined here because unique_ptr needs the complete httplib::Client to delete it, and the header
// only declares that type.
LeaderboardClient::~LeaderboardClient() = default;

ApiAnswer LeaderboardClient::Call(const std::string& method, const std::string& path,
                                  const std::string& token, const std::string& body) {
    httplib::Headers headers;
    // Register and Table pass an empty token and so send no Authorization header.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET" ? http_->Get(path, headers)
                                        : http_->Post(path, headers, body, "application/json");
    ApiAnswer answer;
    // No response arrived at all: status stays 0, which makes Ok() false.
    if (!r) {
        answer.error = "the server cannot be reached (" + httplib::to_string(r.error()) + ")";
        return answer;
    }
    answer.status = r->status;
    // The false turns off parse exceptions; text that isn't JSON gives a discarded value, made
    // null below.
    answer.body = nlohmann::json::parse(r->body, nullptr, false);
    if (answer.body.is_discarded()) answer.body = nullptr;
    // A 502 with an HTML page has no "error" string, so the text becomes "the server answered
    // 502".
    if (!answer.Ok())
        answer.error = answer.body.is_object() && answer.body.contains("error") &&
                               answer.body["error"].is_string()
                           ? answer.body["error"].get<std::string>()
                           : "the server answered " + std::to_string(r->status);
    return answer;
}

ApiAnswer LeaderboardClient::Register() {
    return Call("POST", "/api/v1/players", {}, {});
}

ApiAnswer LeaderboardClient::Ticket(const std::string& token, const std::string& board) {
    return Call("POST", "/api/v1/tickets", token, nlohmann::json{{"board", board}}.dump());
}

ApiAnswer LeaderboardClient::Submit(const std::string& token, const std::string& ticket,
                                    const std::string& recording) {
    return Call("POST", "/api/v1/scores", token,
                nlohmann::json{{"ticket", ticket}, {"recording", recording}}.dump());
}

ApiAnswer LeaderboardClient::Table(const std::string& board) {
    return Call("GET", "/api/v1/tables/" + board, {}, {});
}

} // namespace td::server
