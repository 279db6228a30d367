#pragma once
// A small client of the leaderboard's API, for tools (the headless runner's --submit) and
// tests. Every call blocks until the server answers: never for a game's frame loop.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace httplib {
class Client;
}

namespace td::server {

struct ApiAnswer {
    int status = 0;      // 0 when the server could not be reached
    nlohmann::json body; // the answer's JSON (null when it had none)
    std::string error;   // the server's "error", or why it could not be reached
    bool Ok() const { return status >= 200 && status < 300; }
};

class LeaderboardClient {
public:
    /// url: http://HOST:PORT or https://HOST:PORT.
    explicit LeaderboardClient(const std::string& url);
    ~LeaderboardClient();

    ApiAnswer Register();
    ApiAnswer Ticket(const std::string& token, const std::string& board);
    ApiAnswer Submit(const std::string& token, const std::string& ticket,
                     const std::string& recording);
    ApiAnswer Table(const std::string& board);

private:
    ApiAnswer Call(const std::string& method, const std::string& path, const std::string& token,
                   const std::string& body);
    std::unique_ptr<httplib::Client> http_;
};

} // namespace td::server
