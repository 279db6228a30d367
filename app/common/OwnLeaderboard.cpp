/*
 * Gets rounds ranked by a server. A ticket brings a seed, the next round is played on that seed
 * and recorded, and the recording goes back with the ticket. A daily round is sent as it ends,
 * while an all-time round rests in finished_ until SubmitBest decides on it. Rounds that cannot go
 * out join waiting_, which is mirrored in the store and drained one at a time whenever the server
 * proves reachable. Calls made while connected_ is false go through Connect first, and a lost
 * connection clears that flag so that the next call signs in again.
 */
#include "app/common/OwnLeaderboard.h"

#include "engine/data/JsonText.h"

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "events/GameEvent.h"

#include <nlohmann/json.hpp>

namespace td {

using json = nlohmann::json;

namespace {

/// The answer's JSON object, or an empty one for anything else.
json Body(const HttpResponse& r) {
    json body = ParseJson(r.body).value;
    return body.is_object() ? body : json::object();
}

/// What the server said is wrong, or why it did not answer.
std::string Why(const HttpResponse& r) {
    if (r.status == 0) return r.error.empty() ? "no answer" : r.error;
    json body = Body(r);
    // An answer of 400 with the body {"error": "bad seed"} reads "HTTP 400: bad seed"; without a
    // text under "error" only the number is given.
    if (body.contains("error") && body["error"].is_string())
        return "HTTP " + std::to_string(r.status) + ": " + body["error"].get<std::string>();
    return "HTTP " + std::to_string(r.status);
}

/// The network or the server's load, not the round: worth trying again later.
bool ForTheNetwork(const HttpResponse& r) {
    // Status 0 means no answer came and 429 is HTTP's "too many requests". So 503 keeps a round
    // for later, while 400 or 404 counts as a final refusal.
    return r.status == 0 || r.status == 429 || r.status >= 500;
}

std::vector<LeaderboardRow> Rows(const json& table) {
    std::vector<LeaderboardRow> rows;
    if (!table.contains("entries") || !table["entries"].is_array()) return rows;
    for (const json& e : table["entries"]) {
        // Entries that are not objects are skipped and do not count towards the ten rows.
        if (!e.is_object()) continue;
        LeaderboardRow row;
        row.rank = e.value("rank", 0);
        row.name = e.value("name", std::string());
        row.score = e.value("score", 0);
        rows.push_back(std::move(row));
        if (rows.size() == 10) break;
    }
    return rows;
}

LeaderboardPlace Place(const json& place) {
    LeaderboardPlace out;
    out.ranked = place.value("ranked", false);
    out.rank = place.value("rank", 0);
    out.best = place.value("best", 0);
    return out;
}

} // namespace

// The recorder reads options_, since the parameter has been moved from by then. Loading only fills
// memory; nothing is sent until a connection is made.
OwnLeaderboard::OwnLeaderboard(Options options, IHttpClient& http, ITextStore& store, Log& log,
                               Services& services)
    : options_(std::move(options)), http_(http), store_(store), log_(log), services_(services),
      recorder_(options_.version, options_.dataHash, options_.testAds) {
    LoadPlayer();
    LoadWaiting();
}

OwnLeaderboard::~OwnLeaderboard() = default;

std::string OwnLeaderboard::Key(const std::string& what) const {
    // A player and a ticket belong to one server; another address starts afresh.
    return "leaderboard." + what + " " + options_.server;
}

std::string OwnLeaderboard::PlayerId() const {
    // The id is the part of the token before the first dot: "p17.abc" gives "p17". Without a dot,
    // find returns npos and the whole token is used.
    return token_.substr(0, token_.find('.'));
}

void OwnLeaderboard::LoadPlayer() {
    auto text = store_.GetText(Key("player"));
    if (!text) return;
    json player = ParseJson(*text).value;
    // Returning here leaves token_ empty, which is what makes Connect register a new player.
    if (!player.is_object() || !player.contains("token") || !player["token"].is_string()) {
        log_.Warning("Leaderboard: the stored player is unreadable; a new one registers");
        return;
    }
    token_ = player["token"].get<std::string>();
    name_ = player.value("name", std::string());
}

void OwnLeaderboard::SavePlayer() {
    if (!store_.SetText(Key("player"), json{{"token", token_}, {"name", name_}}.dump()))
        log_.Warning("Leaderboard: the player cannot be kept beyond this run");
}

void OwnLeaderboard::LoadWaiting() {
    auto text = store_.GetText(Key("waiting"));
    if (!text) return;
    json rounds = ParseJson(*text).value;
    if (!rounds.is_array()) {
        log_.Warning("Leaderboard: the rounds waiting to be sent are unreadable; dropped them");
        return;
    }
    for (const json& r : rounds) {
        // A round is no use without both its ticket and its recording, so such an entry is
        // skipped; a missing board or score gets a default.
        if (!r.is_object() || !r.contains("ticket") || !r["ticket"].is_string() ||
            !r.contains("recording") || !r["recording"].is_string())
            continue;
        waiting_.push_back({r["ticket"].get<std::string>(), r.value("board", std::string()),
                            r["recording"].get<std::string>(), r.value("score", 0)});
    }
    // The limits may be lower than when the list was stored, so it is trimmed at once and written
    // back only if something was dropped.
    if (Trim()) SaveWaiting();
}

void OwnLeaderboard::SaveWaiting() {
    json rounds = json::array();
    for (const Round& r : waiting_)
        rounds.push_back({{"ticket", r.ticket},
                          {"board", r.board},
                          {"score", r.score},
                          {"recording", r.recording}});
    if (!store_.SetText(Key("waiting"), rounds.dump()))
        log_.Warning("Leaderboard: the rounds waiting to be sent cannot be kept beyond this run");
}

void OwnLeaderboard::Request(std::string method, const std::string& path, std::string body,
                             IHttpClient::Done done) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = options_.server + "/api/v1" + path;
    // Registration runs with an empty token and so carries no Authorization header.
    if (!token_.empty()) request.headers.emplace_back("Authorization", "Bearer " + token_);
    if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    // The callbacks hold a bare this, so an answer that arrives after alive_ has gone must be
    // dropped instead of run.
    std::weak_ptr<char> alive = alive_;
    http_.Send(std::move(request), [alive, done = std::move(done)](const HttpResponse& r) {
        if (!alive.expired()) done(r);
    });
}

void OwnLeaderboard::Attach(Scene& scene) {
    recorder_.Attach(scene);
}

void OwnLeaderboard::OnEvent(const GameEvent& event, const EventPayload& payload) {
    if (event.name == "StartGame") {
        recorder_.Restart();
        playing_.reset();
        // Only a round played on the ticket's seed is ranked; one whose ticket has run out
        // meanwhile is played all the same, and counts for the local best.
        if (held_ && services_.roundSeed == held_->seed) {
            if (std::chrono::steady_clock::now() - held_->taken < options_.ticketUse)
                playing_ = std::move(held_);
            else
                log_.Info("Leaderboard: the ticket ran out in the menu; this round is not ranked");
            // Moving from an optional leaves it engaged, so it is cleared explicitly; otherwise
            // TakeTicket would believe a ticket is still held.
            held_.reset();
        }
        // Without a ticket the recorder is not told of the start, as the round could not be
        // ranked.
        if (playing_) recorder_.OnEvent(event, payload, services_);
    } else if (event.name == "GameOver" || event.name == "RoundLeft") {
        // The recorder hears of the end while roundSeed is still set; the seed is cleared only
        // afterwards.
        recorder_.OnEvent(event, payload, services_);
        // The seed served its round; the next one takes a ticket of its own.
        services_.roundSeed.reset();
        if (playing_ && recorder_.Done()) {
            Round round{playing_->text, playing_->board, RecordingText(recorder_.Round()),
                        recorder_.Round().score.value_or(0)};
            // The day's board has its own table, which the local best does not decide.
            if (round.board == "daily")
                Send(std::move(round));
            else
                finished_ = std::move(round);
        }
        // Clearing both here keeps this round's ticket and recording out of the next one, for
        // which a ticket is requested straight away.
        playing_.reset();
        recorder_.Restart();
        TakeTicket("alltime", nullptr);
    }
}

void OwnLeaderboard::Connect(std::function<void(bool)> done) {
    if (connected_) {
        // The answer is already known but goes through the queue, so that done does not run inside
        // this call, just as it would not when a request is needed.
        if (done) services_.mainThread->Post([done] { done(true); });
        return;
    }
    if (done) connectWaiters_.push_back(std::move(done));
    // Callers that arrive during a sign-in only join the waiters; one request answers them all.
    if (connecting_) return;
    connecting_ = true;
    if (token_.empty()) {
        Register([this](bool reached) { Connected(reached); });
        return;
    }
    Request("GET", "/players/me", {}, [this](const HttpResponse& r) {
        if (r.status == 200) {
            name_ = Body(r).value("name", name_);
            Connected(true);
        } else if (r.status == 401 || r.status == 404) {
            // The server knows the player no more (deleted, or a store started afresh).
            log_.Warning("Leaderboard: the server does not know player " + PlayerId() +
                         "; registering a new one");
            // The old token must go before Register, or the request would still be sent in the
            // name of the unknown player.
            token_.clear();
            Register([this](bool reached) { Connected(reached); });
        } else {
            // Other failures keep the token, so a server that is briefly down does not cost the
            // player their identity.
            log_.Warning("Leaderboard: cannot sign in (" + Why(r) + ")");
            Connected(false);
        }
    });
}

void OwnLeaderboard::Register(std::function<void(bool)> done) {
    Request("POST", "/players", "{}", [this, done](const HttpResponse& r) {
        json body = Body(r);
        if (r.status != 201 || !body.contains("token") || !body["token"].is_string()) {
            log_.Warning("Leaderboard: cannot register a player (" + Why(r) + ")");
            done(false);
            return;
        }
        token_ = body["token"].get<std::string>();
        name_ = body.value("name", std::string());
        // The token is stored as soon as it arrives, so that the next run signs in as the same
        // player.
        SavePlayer();
        log_.Info("Leaderboard: registered player " + PlayerId() + " as \"" + name_ + "\"");
        done(true);
    });
}

void OwnLeaderboard::Connected(bool reached) {
    // The flags are set before any waiter runs, because a waiter may call TakeTicket or
    // FetchTables again and must find the new state.
    connecting_ = false;
    connected_ = reached;
    // The list is taken out first, since a waiter may call Connect and add to connectWaiters_
    // during the loop.
    auto waiters = std::move(connectWaiters_);
    connectWaiters_.clear();
    for (auto& waiter : waiters)
        waiter(reached);
    if (!reached) return;
    SendWaiting();
    // This comes after the waiters: if one of them has just asked for a daily ticket,
    // takingTicket_ is set and the all-time request gives way to it.
    if (!held_) TakeTicket("alltime", nullptr);
}

void OwnLeaderboard::TakeTicket(const std::string& board, std::function<void(bool)> done) {
    // Connects and then calls itself again; connected_ is true by then, so the second call goes on
    // to the request.
    if (!connected_) {
        Connect([this, board, done](bool reached) {
            if (reached)
                TakeTicket(board, done);
            else if (done)
                done(false);
        });
        return;
    }
    // A ticket for the day's board replaces the one held; another for all time waits for the
    // one under way.
    if (board != "daily" && (takingTicket_ || held_)) {
        // Reports whether a ticket is held at this moment, so a caller gets false while the first
        // one is still under way.
        if (done) services_.mainThread->Post([done, held = held_.has_value()] { done(held); });
        return;
    }
    takingTicket_ = true;
    Request("POST", "/tickets", json{{"board", board}}.dump(),
            [this, board, done](const HttpResponse& r) {
                takingTicket_ = false;
                json body = Body(r);
                bool given = r.status == 201 && body.contains("ticket") &&
                             body["ticket"].is_string() && body.contains("seed") &&
                             body["seed"].is_number_unsigned();
                if (given) {
                    // The time of arrival is kept because the ticket's age is checked against
                    // ticketUse when the round starts.
                    held_ =
                        Ticket{body["ticket"].get<std::string>(), board,
                               body["seed"].get<std::uint64_t>(), std::chrono::steady_clock::now()};
                    // The seed is handed to the next round here; StartGame later compares it with
                    // held_ to tell whether the round was played on this ticket.
                    services_.roundSeed = held_->seed;
                    SendWaiting();
                } else {
                    log_.Warning("Leaderboard: no ticket (" + Why(r) +
                                 "); the next round is not ranked");
                    if (ForTheNetwork(r)) connected_ = false;
                }
                if (done) done(given);
            });
}

void OwnLeaderboard::TakeDailyTicket(std::function<void(bool)> done) {
    TakeTicket("daily", std::move(done));
}

void OwnLeaderboard::SubmitBest(std::int32_t best) {
    if (!finished_) return;
    Round round = std::move(*finished_);
    finished_.reset();
    // The finished round is used up either way: with a best of 150, a round of 120 is dropped, and
    // one of 150 is sent even if it only equals an earlier best.
    if (round.score == best) Send(std::move(round));
}

void OwnLeaderboard::Send(Round round) {
    if (!connected_) {
        log_.Warning("Leaderboard: offline; the round of " + std::to_string(round.score) +
                     " waits to be sent later");
        // The round joins the list before Connect, so that the SendWaiting at the end of a
        // successful sign-in finds it.
        Wait(std::move(round));
        Connect(nullptr);
        return;
    }
    if (sending_) {
        Wait(std::move(round)); // sent once the one under way is answered
        return;
    }
    sending_ = true;
    // The body is built before the round is moved into the callback, which keeps it in case it has
    // to wait again.
    std::string body = json{{"ticket", round.ticket}, {"recording", round.recording}}.dump();
    Request("POST", "/scores", std::move(body),
            [this, round = std::move(round)](const HttpResponse& r) mutable {
                sending_ = false;
                std::int32_t score = round.score;
                if (r.status == 200) {
                    log_.Info("Leaderboard: the round of " + std::to_string(score) + " is ranked");
                } else if (ForTheNetwork(r)) {
                    log_.Warning("Leaderboard: cannot send the round of " + std::to_string(score) +
                                 " (" + Why(r) + "); it waits to be sent later");
                    // Only a missing answer counts as a lost connection; after 429 or 503 the
                    // server is still there and the player stays signed in.
                    if (r.status == 0) connected_ = false;
                    Wait(std::move(round));
                    // Leaves without SendWaiting, which could otherwise send the same round again
                    // at once and loop for as long as the server is overloaded.
                    return;
                } else {
                    log_.Warning("Leaderboard: the server refused the round of " +
                                 std::to_string(score) + " (" + Why(r) + ")");
                }
                // Ranked or refused, this round is settled, so the next one follows; a list of
                // three drains as a chain of three requests.
                SendWaiting();
            });
}

void OwnLeaderboard::Wait(Round round) {
    waiting_.push_back(std::move(round));
    Trim();
    SaveWaiting();
}

bool OwnLeaderboard::Trim() {
    auto bytes = [&] {
        std::size_t total = 0;
        for (const Round& r : waiting_)
            total += r.recording.size() + r.ticket.size();
        return total;
    };
    bool dropped = false;
    // Drops from the front, the oldest first, until both limits hold, but keeps the last round
    // even if it alone exceeds the byte limit. With mostWaiting at 3, a fourth round pushes out
    // the first.
    while (waiting_.size() > 1 &&
           (waiting_.size() > options_.mostWaiting || bytes() > options_.mostWaitingBytes)) {
        log_.Warning("Leaderboard: too many rounds wait to be sent; dropped the oldest (score " +
                     std::to_string(waiting_.front().score) + ")");
        waiting_.pop_front();
        dropped = true;
    }
    return dropped;
}

void OwnLeaderboard::SendWaiting() {
    // These are the conditions under which Send would put the round back in the list, so one taken
    // out here goes straight to its request.
    if (sending_ || !connected_ || waiting_.empty()) return;
    Round round = std::move(waiting_.front());
    waiting_.pop_front();
    SaveWaiting();
    Send(std::move(round));
}

void OwnLeaderboard::FetchTables(std::function<void(const LeaderboardTables&)> done) {
    if (!connected_) {
        Connect([this, done](bool reached) {
            if (reached) {
                FetchTables(done);
                return;
            }
            LeaderboardTables offline;
            offline.waiting = int(waiting_.size());
            done(offline);
        });
        return;
    }
    struct Gathered {
        LeaderboardTables tables;
        // Must equal the number of requests made below: done runs when the last answer has counted
        // it down to zero, in whatever order they arrive.
        int left = 5;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->tables.offline = false;
    gathered->tables.playerName = name_;
    auto answer = [this, gathered, done](const HttpResponse& r, auto fill) {
        // A refusal such as 404 leaves its own table empty and spoils nothing else, but a network
        // failure in one answer marks the whole set offline.
        if (r.status == 200)
            fill(gathered->tables, Body(r));
        else if (ForTheNetwork(r))
            gathered->tables.offline = true;
        if (--gathered->left > 0) return;
        if (gathered->tables.offline) {
            connected_ = false;
            // Partial results are thrown away: four good answers and one 503 still give empty
            // tables.
            gathered->tables = LeaderboardTables{};
        } else {
            SendWaiting();
        }
        // Counted after SendWaiting, which may take a round off the list: with two waiting and
        // none being sent, this reports one.
        gathered->tables.waiting = int(waiting_.size());
        done(gathered->tables);
    };
    Request("GET", "/tables/alltime", {}, [answer](const HttpResponse& r) {
        answer(r, [](LeaderboardTables& t, const json& b) { t.allTime = Rows(b); });
    });
    Request("GET", "/tables/today", {}, [answer](const HttpResponse& r) {
        answer(r, [](LeaderboardTables& t, const json& b) { t.today = Rows(b); });
    });
    Request("GET", "/tables/daily", {}, [answer](const HttpResponse& r) {
        answer(r, [](LeaderboardTables& t, const json& b) { t.daily = Rows(b); });
    });
    Request("GET", "/players/me/tables/alltime", {}, [answer](const HttpResponse& r) {
        answer(r, [](LeaderboardTables& t, const json& b) { t.allTimePlace = Place(b); });
    });
    Request("GET", "/players/me/tables/daily", {}, [answer](const HttpResponse& r) {
        answer(r, [](LeaderboardTables& t, const json& b) { t.dailyPlace = Place(b); });
    });
}

} // namespace td
