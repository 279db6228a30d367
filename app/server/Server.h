#pragma once
// The leaderboard's HTTP service: anonymous players, signed round tickets, scores proved by
// replaying their rounds, and the tables. The JSON API lives under /api/v1/; docs/leaderboard.md
// describes it.

#include "app/common/RoundCheck.h"
#include "app/server/Store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace td::server {

/// Requests a key (a player, an address) may make: burst at once, then perSecond.
struct RateRule {
    double perSecond = 1;
    double burst = 10;
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (tests)
    /// The browser build's site, served from the same origin; none when empty.
    std::string site;
    std::string certFile, keyFile; // HTTPS when both are set
    /// The key tickets are signed with: secret, never logged.
    std::string ticketKey;
    /// Connections served at once: each kept-alive connection holds a request thread.
    int threads = 16;
    /// Rounds replayed at once, outside every lock; 0: the cores this process may run on.
    int verifiers = 0;
    /// A ranked round starts within this time of its ticket (the game keeps to it).
    std::int64_t ticketSeconds = 30 * 60;
    /// How long after its issue an unused ticket's round is still taken: a round queued
    /// offline reaches the server when the network is back. Used tickets are kept for good,
    /// so a late one is still used once. 0: none after the ticket expires.
    std::int64_t lateSeconds = 7 * 86400;
    /// Slack between the frames' time and the time from the ticket to its submission (the
    /// round's start and the network's way there and back).
    double submitSlack = 10;
    std::size_t maxBody = 2 * 1024 * 1024;
    RateRule registerPerAddress{0.2, 20};
    RateRule writesPerPlayer{1, 30};
    RateRule requestsPerAddress{50, 200};
    /// How long a top table may be answered from memory. This server's own changes clear it at
    /// once; another server's (sharing a PostgreSQL) show within this time. 0: never kept.
    double tableCacheSeconds = 1;
    /// Writes a line per request (method, path, status, time): never a token or a body.
    bool logRequests = true;
    /// The clock, in seconds since 1970; the system's unless a test sets it.
    std::function<std::int64_t()> now;
};

class RateLimiter {
public:
    /// 0 when allowed (and counted), or the seconds to wait.
    int Take(const std::string& key, const RateRule& rule, double now);

private:
    struct Bucket {
        double tokens = 0, at = 0;
        RateRule rule;
    };
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    double lastSweep_ = 0;
};

/// The cores this process may run on (its affinity, as taskset sets it), at least 1.
int UsableCores();

/// Runs replays on a fixed number of threads: a replay is all CPU, so more at once than cores
/// only slows each and the reads beside them.
class VerifierPool {
public:
    VerifierPool(const RoundVerifier& verifier, int threads);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;
    /// Waits for a free thread and for its verdict.
    RoundVerdict Verify(const Recording& round, std::uint64_t seed);

private:
    struct Job;
    void Work();
    const RoundVerifier& verifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

/// Generated display names: two words and a number.
std::string GeneratedName();
/// Why a display name is refused, or empty when it is allowed.
std::string NameProblem(const std::string& name);

struct Ticket {
    std::string id;
    std::int64_t player = 0;
    std::uint64_t seed = 0;
    std::int64_t issued = 0, expires = 0;
    bool daily = false;
};
std::string SignTicket(const Ticket& ticket, const std::string& key);
/// Reads and checks a ticket's signature; the reason when it is not one of ours.
std::optional<Ticket> ReadTicket(const std::string& text, const std::string& key,
                                 std::string& problem);
/// The seed every player gets on a UTC day's board.
std::uint64_t DailySeed(std::int64_t day, const std::string& key);

/// The top tables as last read, each for a short time, all dropped by any change.
class TableCache {
public:
    using Rows = std::vector<TableRow>;
    /// The rows of (board, day), read again when older than seconds or changed since.
    template <class Read>
    Rows Get(Board board, std::int64_t day, double seconds, const Read& read) {
        if (seconds <= 0) return read();
        auto key = std::make_pair(int(board), day);
        auto now = std::chrono::steady_clock::now();
        std::uint64_t generation = generation_.load();
        {
            std::lock_guard lock(mutex_);
            auto it = tables_.find(key);
            if (it != tables_.end() && it->second.generation == generation &&
                std::chrono::duration<double>(now - it->second.at).count() < seconds)
                return it->second.rows;
        }
        // Read outside the lock; a change meanwhile makes this copy stale at once.
        Rows rows = read();
        std::lock_guard lock(mutex_);
        if (tables_.size() > 64) tables_.clear();
        tables_[key] = {rows, now, generation};
        return rows;
    }
    void Changed() { ++generation_; }

private:
    struct Entry {
        Rows rows;
        std::chrono::steady_clock::time_point at;
        std::uint64_t generation = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<int, std::int64_t>, Entry> tables_;
    std::atomic<std::uint64_t> generation_{0};
};

class LeaderboardServer {
public:
    LeaderboardServer(ServerOptions options, Store& store, const RoundVerifier& verifier);
    ~LeaderboardServer();

    /// Binds the address; the reason when it cannot.
    std::optional<std::string> Bind();
    int Port() const { return port_; }
    /// Serves until Stop; blocks.
    void Run();
    void Stop();

private:
    void Routes();
    std::int64_t Now() const;

    ServerOptions options_;
    Store& store_;
    const RoundVerifier& verifier_;
    VerifierPool verifiers_;
    std::unique_ptr<httplib::Server> http_;
    RateLimiter limiter_;
    TableCache tables_;
    int port_ = 0;
};

} // namespace td::server
