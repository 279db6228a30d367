/*
 * Serves a leaderboard over HTTP or HTTPS: a player registers for a token, fetches a signed ticket
 * carrying a seed, and sends back a recording that is replayed with that seed before its score is
 * stored. Bind builds the server with its routes and takes the port, Run then blocks while
 * serving, and Stop ends it. API calls pass a limit per address first, then, where a player is
 * needed, the token check. Handlers run on httplib's pool threads and share the limiter, the
 * store, the table cache and a separate pool of replay workers.
 */
#include "app/server/Server.h"

#include "app/server/Crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sched.h>

namespace td::server {

using json = nlohmann::json;

// ---- Rate limits -------------------------------------------------------------------------

int RateLimiter::Take(const std::string& key, const RateRule& rule, double now) {
    // Token bucket per key: returns 0 when the call may go on, else the whole seconds to wait. The
    // lock covers the sweep and the bucket alike, since request threads share the map.
    std::lock_guard lock(mutex_);
    if (now - lastSweep_ > 60) {
        // Full buckets say nothing a new one would not: dropped, so the map stays small.
        std::erase_if(buckets_, [&](const auto& entry) {
            const Bucket& b = entry.second;
            return b.tokens + (now - b.at) * b.rule.perSecond >= b.rule.burst;
        });
        lastSweep_ = now;
    }
    // A key not yet in the map starts with a full bucket; for a known key try_emplace changes
    // nothing and the old bucket is used.
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{rule.burst, now, rule});
    Bucket& b = it->second;
    // Refilling is worked out on demand from the time passed, so no timer is needed. With a burst
    // of 5 and 0.5 tokens a second, a bucket at 1 holds 3 after four seconds and stops at 5 after
    // eight.
    b.tokens = std::min(rule.burst, b.tokens + (now - b.at) * rule.perSecond);
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // Rounded up, so that a token is there once the wait is over: with 0.25 tokens and 0.5 a
    // second, 0.75 / 0.5 = 1.5 gives 2. A refused call takes no token, so asking again does not
    // lengthen the wait.
    return std::max(1, int(std::ceil((1 - b.tokens) / rule.perSecond)));
}

// ---- Replays -------------------------------------------------------------------------------

int UsableCores() {
    // The affinity mask is asked first because a process may be held to fewer cores than the
    // machine has. The fallback may report 0 when the count is unknown, hence the floor of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, int(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// One replay waiting or running. It lives on the stack of the thread inside Verify, and the queue
// holds a bare pointer to it, so that thread must not leave before done is set. The verdict,
// failure and done fields are written under mutex_.
struct VerifierPool::Job {
    const Recording& round;
    std::uint64_t seed;
    RoundVerdict verdict;
    bool done = false;
    std::exception_ptr failure;
    std::condition_variable finished;
};

// At least one worker is started whatever the count given, as with none Verify would wait for
// good.
VerifierPool::VerifierPool(const RoundVerifier& verifier, int threads) : verifier_(verifier) {
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back([this] { Work(); });
}

VerifierPool::~VerifierPool() {
    {
        // Set under the lock: otherwise a worker that has just found nothing to do, but does not
        // sleep yet, could miss the wake-up, and join would hang.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// Queues the round and blocks the caller until a worker has replayed it. What the verifier throws
// on the worker's thread is thrown again here, so the caller sees it as if it had made the call
// itself.
RoundVerdict VerifierPool::Verify(const Recording& round, std::uint64_t seed) {
    Job job{round, seed, {}, false, nullptr, {}};
    std::unique_lock lock(mutex_);
    jobs_.push_back(&job);
    wake_.notify_one();
    // The done flag, not the wake-up, ends the wait, since a condition variable may wake for no
    // reason.
    job.finished.wait(lock, [&] { return job.done; });
    if (job.failure) std::rethrow_exception(job.failure);
    return std::move(job.verdict);
}

void VerifierPool::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Reached with an empty queue only when stopping, so jobs already queued are still
        // finished before a worker ends.
        if (jobs_.empty()) return;
        Job* job = jobs_.front();
        jobs_.pop_front();
        // The replay runs unlocked, so other workers can take jobs and callers can queue them
        // meanwhile. The one verifier_ is therefore called from several threads at once and has to
        // allow that.
        lock.unlock();
        RoundVerdict verdict;
        std::exception_ptr failure;
        try {
            verdict = verifier_.Verify(job->round, job->seed);
        } catch (...) {
            // Kept for the waiting caller: an exception leaving a thread's function would end the
            // whole process.
            failure = std::current_exception();
        }
        lock.lock();
        job->verdict = std::move(verdict);
        job->failure = failure;
        job->done = true;
        // Notified with the lock still held: the waiter cannot return and destroy the job, with
        // its condition variable, until the lock is let go. The job must not be touched after
        // that.
        job->finished.notify_one();
    }
}

// ---- Names ---------------------------------------------------------------------------------

std::string GeneratedName() {
    static const char* const first[] = {"Brisk", "Calm",  "Clever", "Daring", "Eager", "Gentle",
                                        "Happy", "Jolly", "Keen",   "Lucky",  "Merry", "Nimble",
                                        "Quick", "Quiet", "Sunny",  "Swift"};
    static const char* const second[] = {"Otter", "Falcon", "Badger", "Comet",  "Dolphin", "Fox",
                                         "Heron", "Lynx",   "Maple",  "Pebble", "Puffin",  "Raven",
                                         "Robin", "Tiger",  "Willow", "Wren"};
    std::string r = RandomHex(4);
    // The 8 hex digits fill 32 bits, spent from the low end: 4 bits for the first word, 4 for the
    // second, the rest for a number from 10 to 99. 0x1234 gives index 4, index 3 and 10 + 18, so
    // "Eager Comet 28". The longest result has 17 characters, within NameProblem's 20; nothing
    // here keeps two players from getting the same name.
    unsigned v = unsigned(std::stoul(r, nullptr, 16));
    return std::string(first[v % 16]) + " " + second[(v / 16) % 16] + " " +
           std::to_string(10 + (v / 256) % 90);
}

// Returns what is wrong with the name, or an empty string when it may be used. The length is
// checked first, which also means front and back below never meet an empty string.
std::string NameProblem(const std::string& name) {
    if (name.size() < 3 || name.size() > 20) return "a name is 3 to 20 characters long";
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '-' || c == '_' || c == '.';
        if (!ok) {
            // Only a printable ASCII character is quoted back. A letter such as é is several bytes
            // in UTF-8, and quoting one of them alone would put broken text into the answer.
            std::string shown = (unsigned char)c >= 0x20 && (unsigned char)c < 0x7f
                                    ? std::string("\"") + c + "\""
                                    : "a character outside plain letters";
            return "a name holds letters, digits, spaces and - _ . only, not " + shown;
        }
    }
    if (name.front() == ' ' || name.back() == ' ') return "a name starts and ends with no space";
    if (name.find("  ") != std::string::npos) return "a name has no two spaces in a row";
    return {};
}

// ---- Tickets -------------------------------------------------------------------------------

namespace {
constexpr const char* kTicketMagic = "t1";

// Reads an unsigned decimal that must fill the whole text: a sign, a space or a tail as in "12a"
// is refused. Nineteen digits are at most 9999999999999999999, which a 64-bit unsigned value still
// holds.
bool Number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// Empty parts are kept, so "a..b" gives three and an empty text gives one; ReadTicket's count of
// parts relies on this. The parts are views into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        std::size_t next = text.find(by, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return parts;
}
} // namespace

// Writes seven fields joined by dots and then their HMAC, eight parts in all. No field may hold a
// dot itself. ReadTicket takes them in this same order, so the two must change together.
std::string SignTicket(const Ticket& t, const std::string& key) {
    std::string body = std::string(kTicketMagic) + "." + t.id + "." + std::to_string(t.player) +
                       "." + std::to_string(t.seed) + "." + std::to_string(t.issued) + "." +
                       std::to_string(t.expires) + "." + (t.daily ? "daily" : "alltime");
    return body + "." + HmacSha256Hex(key, body);
}

// Gives the ticket back if this key signed it, else nothing and the reason in problem. Expiry and
// the player are not looked at here; the scores handler checks both.
std::optional<Ticket> ReadTicket(const std::string& text, const std::string& key,
                                 std::string& problem) {
    // Set ahead of the checks, so each early return carries it, and cleared once the ticket has
    // been read.
    problem = "the ticket is not one this server gave";
    if (text.size() > 300) return std::nullopt;
    std::size_t lastDot = text.rfind('.');
    if (lastDot == std::string::npos) return std::nullopt;
    // The signature covers what stands before the last dot and is checked before a field is read,
    // so the parsing below works on text signed with the key.
    if (!SameSecret(HmacSha256Hex(key, std::string_view(text).substr(0, lastDot)),
                    std::string_view(text).substr(lastDot + 1)))
        return std::nullopt;
    auto parts = Split(text, '.');
    Ticket t;
    std::uint64_t player = 0, issued = 0, expires = 0;
    if (parts.size() != 8 || parts[0] != kTicketMagic || parts[1].size() != 32 ||
        !Number(parts[2], player) || !Number(parts[3], t.seed) || !Number(parts[4], issued) ||
        !Number(parts[5], expires) || (parts[6] != "daily" && parts[6] != "alltime"))
        return std::nullopt;
    t.id = std::string(parts[1]);
    t.player = std::int64_t(player);
    t.issued = std::int64_t(issued);
    t.expires = std::int64_t(expires);
    t.daily = parts[6] == "daily";
    problem.clear();
    return t;
}

// The seed follows from the day and the key alone, so the daily tickets of one day share a seed
// without it being stored. A new key changes the day's seed and also voids tickets already given.
std::uint64_t DailySeed(std::int64_t day, const std::string& key) {
    std::string mac = HmacSha256Hex(key, "daily-board." + std::to_string(day));
    return std::stoull(mac.substr(0, 15), nullptr, 16); // 60 bits: a recording's seed fits
}

// ---- The service ---------------------------------------------------------------------------

namespace {

void Reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // The replace handler swaps invalid UTF-8 for a substitute character. By default dump throws
    // on it, and error texts may quote bytes the client sent.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    Reply(res, status, {{"error", why}});
}

/// The body as a JSON object, or a 400 with where it fails.
std::optional<json> Body(const httplib::Request& req, httplib::Response& res) {
    try {
        json body = json::parse(req.body);
        if (body.is_object()) return body;
        Refuse(res, 400, "the body is a JSON object");
    } catch (const json::parse_error& e) {
        Refuse(res, 400, std::string("the body is not JSON: ") + e.what());
    }
    return std::nullopt;
}

/// The body's text field, where it lies in the body (no copy), or a 400 said.
const std::string* Text(const json& body, const char* field, std::size_t most,
                        httplib::Response& res) {
    // The pointer returned points into body, so the caller must keep body alive and unchanged
    // while using it. On nullptr the refusal has already been written and the handler just
    // returns.
    auto it = body.find(field);
    if (it == body.end() || !it->is_string()) {
        Refuse(res, 400, std::string("the body lacks the text \"") + field + "\"");
        return nullptr;
    }
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() > most) {
        Refuse(res, 400,
               std::string("\"") + field + "\" is longer than " + std::to_string(most) + " bytes");
        return nullptr;
    }
    return &text;
}

// An unranked player gets neither rank nor best, so a reader must look at "ranked" first.
json StandingJson(const Standing& s) {
    if (!s.ranked) return {{"ranked", false}};
    return {{"ranked", true}, {"rank", s.rank}, {"best", s.best}};
}

} // namespace

// The worker count is read from the options_ member, as the parameter has been moved from by then.
// Members are initialised in the order they are declared, so options_ has to be declared before
// verifiers_.
LeaderboardServer::LeaderboardServer(ServerOptions options, Store& store,
                                     const RoundVerifier& verifier)
    : options_(std::move(options)), store_(store), verifier_(verifier),
      verifiers_(verifier, options_.verifiers > 0 ? options_.verifiers : UsableCores()) {
    if (!options_.now)
        options_.now = [] {
            return std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
        };
}

LeaderboardServer::~LeaderboardServer() = default;

std::int64_t LeaderboardServer::Now() const {
    return options_.now();
}

// Returns nothing on success, else a message saying what failed. Either TLS file alone is an
// error, not a silent fall back to plain HTTP.
std::optional<std::string> LeaderboardServer::Bind() {
    if (!options_.certFile.empty() || !options_.keyFile.empty()) {
        if (options_.certFile.empty() || options_.keyFile.empty())
            return std::string("HTTPS needs both --cert and --key");
        auto https = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(),
                                                          options_.keyFile.c_str());
        if (!https->is_valid())
            return "cannot use the certificate " + options_.certFile + " with the key " +
                   options_.keyFile;
        http_ = std::move(https);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    int threads = std::max(1, options_.threads);
    // httplib takes ownership of the queue returned here and deletes it itself.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    http_->set_payload_max_length(options_.maxBody);
    // Small answers on kept-alive connections would otherwise wait for the peer's delayed ack.
    http_->set_tcp_nodelay(true);
    // A kept-alive client is served on, not made to connect again every few calls.
    http_->set_keep_alive_max_count(1000);
    // A connection holds a pool thread while it is served, so a client that stalls must not keep
    // one for long.
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    // The routes are set before the port is taken, so no request can meet a server without them.
    Routes();
    if (!options_.site.empty() && !http_->set_mount_point("/", options_.site))
        return "the site " + options_.site + " is not a folder";
    // Port 0 lets the system choose, and port_ then holds the port it gave. Both ways of binding
    // leave -1 on failure, so one test below covers them.
    if (options_.port == 0)
        port_ = http_->bind_to_any_port(options_.host);
    else
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    if (port_ <= 0)
        return "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return std::nullopt;
}

// Blocks until Stop is called from another thread. Bind must have succeeded before, as http_ is
// empty until then.
void LeaderboardServer::Run() {
    http_->listen_after_bind();
}

void LeaderboardServer::Stop() {
    if (http_) http_->stop();
}

void LeaderboardServer::Routes() {
    httplib::Server& http = *http_;
    if (options_.logRequests)
        http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // The path only: a query or a body may hold what is not ours to keep.
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // An answer that already has a body, such as one from Refuse, is left as it is. Paths
        // outside /api/ belong to the site and keep the library's own answer.
        if (!res.body.empty() || req.path.rfind("/api/", 0) != 0) return;
        if (res.status == 413)
            Refuse(res, 413, "the request is larger than this server takes");
        else if (res.status == 404)
            Refuse(res, 404, "no such call: " + req.method + " " + req.path.substr(0, 100));
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            // Stays "unknown" if what was thrown is no std::exception. The detail goes to stderr,
            // while the client gets a fixed text.
            std::string what = "unknown";
            try {
                std::rethrow_exception(e);
            } catch (const StoreUnavailable& ex) {
                std::fprintf(stderr, "a request met the database away: %s\n", ex.what());
                res.set_header("Retry-After", "5");
                Refuse(res, 503,
                       "the leaderboard's database cannot be reached just now; try again "
                       "shortly");
                return;
            } catch (const std::exception& ex) {
                what = ex.what();
            } catch (...) {
            }
            std::fprintf(stderr, "a request failed: %s\n", what.c_str());
            Refuse(res, 500, "the server could not answer; nothing was stored");
        });

    // Every call of an address counts against its limit first.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Files of the site are not counted. The prefixes "a ", "r " and "p " keep address,
        // registration and player buckets apart in the one map.
        if (req.path.rfind("/api/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
        int wait =
            limiter_.Take("a " + req.remote_addr, options_.requestsPerAddress, double(Now()));
        if (wait == 0) return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Retry-After", std::to_string(wait));
        Refuse(res, 429, "too many requests from this address; try again later");
        return httplib::Server::HandlerResponse::Handled;
    });

    // The signed-in player, or an answer sent.
    auto player = [this](const httplib::Request& req, httplib::Response& res,
                         bool write) -> std::optional<PlayerRecord> {
        // The reference keeps a returned temporary alive to the end of the lambda, which the views
        // cut from it below need. The handlers copy this lambda, because they outlive the call of
        // Routes.
        const std::string& auth = req.get_header_value("Authorization");
        constexpr std::string_view bearer = "Bearer ";
        std::uint64_t id = 0;
        // The min guards headers shorter than the prefix, since substr throws when it starts past
        // the end. Whether the prefix is really there is tested below.
        std::string_view rest = std::string_view(auth).substr(std::min(auth.size(), bearer.size()));
        std::size_t dot = rest.find('.');
        if (auth.compare(0, bearer.size(), bearer) != 0 || dot == std::string_view::npos ||
            !Number(rest.substr(0, dot), id) || rest.size() - dot - 1 != 64) {
            Refuse(res, 401, "this call needs the player's token: Authorization: Bearer ID.SECRET");
            return std::nullopt;
        }
        auto record = store_.FindPlayer(std::int64_t(id));
        // The store holds the secret's hash, so the one sent is hashed before comparing. An
        // unknown id and a wrong secret get the same answer.
        if (!record || !SameSecret(Sha256Hex(rest.substr(dot + 1)), record->tokenHash)) {
            Refuse(res, 401, "no player has this token");
            return std::nullopt;
        }
        // Counted only after the token has proved right, so calls with a wrong secret do not use
        // up a player's allowance.
        if (write) {
            int wait =
                limiter_.Take("p " + std::to_string(id), options_.writesPerPlayer, double(Now()));
            if (wait != 0) {
                res.set_header("Retry-After", std::to_string(wait));
                Refuse(res, 429, "too many changes by this player; try again later");
                return std::nullopt;
            }
        }
        return record;
    };

    http.Get("/api/v1/version", [this](const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, {{"api", 1}, {"data", verifier_.DataHashes()}});
    });

    http.Post("/api/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
        int wait =
            limiter_.Take("r " + req.remote_addr, options_.registerPerAddress, double(Now()));
        if (wait != 0) {
            res.set_header("Retry-After", std::to_string(wait));
            return Refuse(res, 429, "too many new players from this address; try again later");
        }
        // The secret leaves in this one answer and the store gets its hash, so a lost token cannot
        // be read back from there.
        std::string secret = RandomHex(32);
        std::string name = GeneratedName();
        std::int64_t id = store_.AddPlayer(Sha256Hex(secret), name, Now());
        Reply(res, 201, {{"id", id}, {"token", std::to_string(id) + "." + secret}, {"name", name}});
    });

    http.Get("/api/v1/players/me", [player](const httplib::Request& req, httplib::Response& res) {
        if (auto p = player(req, res, false)) Reply(res, 200, {{"id", p->id}, {"name", p->name}});
    });

    http.Put("/api/v1/players/me/name",
             [this, player](const httplib::Request& req, httplib::Response& res) {
                 auto p = player(req, res, true);
                 if (!p) return;
                 auto body = Body(req, res);
                 if (!body) return;
                 // The bound of 200 merely limits what is looked at. A name of 21 to 200 bytes
                 // passes here and gets NameProblem's clearer refusal.
                 auto name = Text(*body, "name", 200, res);
                 if (!name) return;
                 if (auto problem = NameProblem(*name); !problem.empty())
                     return Refuse(res, 400, problem);
                 store_.Rename(p->id, *name);
                 // Told after the store has the change, not before, so that a table read anew
                 // finds the new name. Deleting a player and storing a score keep the same order.
                 tables_.Changed();
                 Reply(res, 200, {{"name", *name}});
             });

    http.Delete("/api/v1/players/me",
                [this, player](const httplib::Request& req, httplib::Response& res) {
                    auto p = player(req, res, true);
                    if (!p) return;
                    store_.DeletePlayer(p->id);
                    tables_.Changed();
                    Reply(res, 200, {{"deleted", p->id}});
                });

    http.Post("/api/v1/tickets",
              [this, player](const httplib::Request& req, httplib::Response& res) {
                  auto p = player(req, res, true);
                  if (!p) return;
                  bool daily = false;
                  // The body is optional: with none, or with no "board" in it, the ticket is for
                  // the all-time table.
                  if (!req.body.empty()) {
                      auto body = Body(req, res);
                      if (!body) return;
                      auto board = body->find("board");
                      if (board != body->end()) {
                          if (!board->is_string() || (*board != "alltime" && *board != "daily"))
                              return Refuse(res, 400, "\"board\" is \"alltime\" or \"daily\"");
                          daily = *board == "daily";
                      }
                  }
                  Ticket t;
                  t.id = RandomHex(16);
                  t.player = p->id;
                  t.issued = Now();
                  t.expires = t.issued + options_.ticketSeconds;
                  t.daily = daily;
                  // Whole UTC days since 1970: second 172799 is still day 1 and 172800 begins day
                  // 2.
                  std::int64_t day = t.issued / 86400;
                  // An all-time ticket gets a random seed of 15 hex digits, 60 bits like the daily
                  // one. That is below 2^60, so at most 19 decimal digits, as many as Number
                  // accepts when the ticket comes back.
                  t.seed = daily ? DailySeed(day, options_.ticketKey)
                                 : std::stoull(RandomHex(8).substr(0, 15), nullptr, 16);
                  Reply(res, 201,
                        {{"ticket", SignTicket(t, options_.ticketKey)},
                         {"seed", t.seed},
                         {"board", daily ? "daily" : "alltime"},
                         {"day", day},
                         {"expires", t.expires}});
              });

    http.Post(
        "/api/v1/scores", [this, player](const httplib::Request& req, httplib::Response& res) {
            auto p = player(req, res, true);
            if (!p) return;
            auto body = Body(req, res);
            if (!body) return;
            auto ticketText = Text(*body, "ticket", 300, res);
            if (!ticketText) return;
            auto recordingText = Text(*body, "recording", options_.maxBody, res);
            if (!recordingText) return;
            std::string problem;
            // The cheap checks come first and the replay, the costly step, near the end. The
            // ticket is spent only by Submit, so a refusal before that leaves it usable.
            auto ticket = ReadTicket(*ticketText, options_.ticketKey, problem);
            if (!ticket) return Refuse(res, 400, problem);
            if (ticket->player != p->id)
                return Refuse(res, 403, "the ticket was given to another player");
            std::int64_t now = Now();
            // A round queued offline arrives after its ticket expired: taken within the late
            // bound, still on its ticket's day, and the ticket still counts once.
            if (now > ticket->expires && now - ticket->issued > options_.lateSeconds)
                return Refuse(res, 410,
                              options_.lateSeconds > ticket->expires - ticket->issued
                                  ? "the ticket is too old: its round is no longer taken"
                                  : "the ticket has expired");
            Recording round;
            if (auto error = ParseRecording(*recordingText, round))
                return Refuse(res, 400, "the recording: " + *error);
            // Replayed with the seed from the signed ticket. This request's thread waits for a
            // worker, and an exception from the replay ends up in the exception handler as a 500.
            RoundVerdict verdict = verifiers_.Verify(round, ticket->seed);
            if (!verdict.score) return Refuse(res, 422, verdict.refusal);
            // A round cannot begin before its seed is known, so it cannot last longer than the
            // time since the ticket, give or take the slack. With 60 seconds passed and a slack of
            // 2, a round of 63.5 seconds is refused.
            double since = double(now - ticket->issued) + options_.submitSlack;
            if (verdict.seconds > since) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "the round's frames take %.1f s, more than the time since its ticket",
                              verdict.seconds);
                return Refuse(res, 422, text);
            }
            Submission sub{ticket->id,     p->id, ticket->daily, ticket->issued / 86400,
                           *verdict.score, now};
            Places places;
            // The store has the last word: the ticket may have been used already, and the player
            // may have been deleted by another call since the token was checked.
            switch (store_.Submit(sub, &places)) {
            case SubmitResult::TicketUsed:
                return Refuse(res, 409, "the ticket has been used");
            case SubmitResult::NoPlayer:
                return Refuse(res, 401, "no player has this token");
            case SubmitResult::Stored:
                tables_.Changed();
                break;
            }
            json out{{"score", *verdict.score}, {"board", ticket->daily ? "daily" : "alltime"}};
            // The first place is the standing on the ticket's own board. The second is reported
            // for all-time tickets only, as the standing in today's table.
            if (ticket->daily) {
                out["daily"] = StandingJson(places.first);
            } else {
                out["alltime"] = StandingJson(places.first);
                out["today"] = StandingJson(places.second);
            }
            Reply(res, 200, out);
        });

    // Works out table and day for the two handlers below. On false the refusal has been written,
    // and board and day may be unset, so the caller must return at once.
    auto boardOf = [this](const httplib::Request& req, httplib::Response& res, Board& board,
                          std::int64_t& day) {
        auto named = BoardNamed(req.matches[1]);
        if (!named) {
            Refuse(res, 404, "the tables are alltime, today and daily");
            return false;
        }
        board = *named;
        // The all-time table always has day 0 and ignores a "day" parameter, so it is one entry
        // whatever the date.
        day = board == Board::AllTime ? 0 : Now() / 86400;
        if (board != Board::AllTime && req.has_param("day")) {
            std::uint64_t asked = 0;
            if (!Number(req.get_param_value("day"), asked) || asked > 1000000) {
                Refuse(res, 400, "day is a whole number of UTC days since 1970");
                return false;
            }
            day = std::int64_t(asked);
        }
        return true;
    };

    // The pattern takes lower-case letters only: "abc" reaches boardOf and is told the table
    // names, while "ABC" matches no route and gets the general 404.
    http.Get(R"(/api/v1/tables/([a-z]+))", [this, boardOf](const httplib::Request& req,
                                                           httplib::Response& res) {
        Board board;
        std::int64_t day;
        if (!boardOf(req, res, board, day)) return;
        json entries = json::array();
        // Needs no token, so the rows are asked for through tables_, with the store's top ten as
        // the source. The callback captures locals by reference and must not be kept after Get
        // returns.
        auto rows = tables_.Get(board, day, options_.tableCacheSeconds,
                                [&] { return store_.Top(board, day, 10); });
        for (const TableRow& row : rows)
            entries.push_back({{"rank", row.rank}, {"name", row.name}, {"score", row.score}});
        Reply(res, 200, {{"board", ToString(board)}, {"day", day}, {"entries", entries}});
    });

    http.Get(R"(/api/v1/players/me/tables/([a-z]+))",
             [this, player, boardOf](const httplib::Request& req, httplib::Response& res) {
                 auto p = player(req, res, false);
                 if (!p) return;
                 Board board;
                 std::int64_t day;
                 if (!boardOf(req, res, board, day)) return;
                 // One player's standing is read straight from the store and does not go through
                 // tables_.
                 json out = StandingJson(store_.StandingOf(p->id, board, day));
                 out["board"] = ToString(board);
                 out["day"] = day;
                 Reply(res, 200, out);
             });
}

} // namespace td::server
