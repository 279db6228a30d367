/*
 * Runs a leaderboard server on a background thread and checks it over loopback HTTP: its status
 * codes, its error texts and the tables it shows afterwards. The usual path is to register a
 * player, take a ticket, play the round of that ticket's seed, move the clock and submit the
 * recording. The server reads its time from an atomic the test changes, so waiting minutes or days
 * is an addition. Derived fixtures change the store, the limits or the time slack through virtual
 * hooks, and the fixture's setup must finish before the server's port or client can be used.
 */
#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "app/server/Server.h"
#include "support/ShippedVerifier.h"
#include "support/TestPostgres.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <thread>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace td::server;

/// One round played from a seed, recorded as the game sends it.
std::string RoundText(std::uint64_t seed, std::uint64_t tapSeed = 7) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.trace = false;
    HeadlessGame game(options);
    // Load gives back something that is false on success, as Bind and ParseRecording do further
    // down, so EXPECT_FALSE means "no problem".
    EXPECT_FALSE(game.Load());
    RoundPlay play;
    // Two things shape a round: the seed, which has to be the one on the ticket, and the tap seed,
    // which varies how it is played. The same ticket can thus yield different recordings.
    play.tapSeed = tapSeed;
    std::string error;
    auto round = PlayRankedRound(game, seed, TILEDRIFT_VERSION, play, error);
    EXPECT_TRUE(round) << error;
    // A failed round is reported above without leaving the function, because ASSERT macros need a
    // void return type; the caller then gets empty text.
    return round ? RecordingText(*round) : std::string();
}

/// A server on a free loopback port with a store in a fresh temporary folder, and a clock the
/// test moves.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel processes out of each
        // other's folders. What an earlier run left under the same name is removed first, so the
        // store starts empty.
        folder_ = fs::temp_directory_path() /
                  ("td-server-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::string error;
        store_ = MakeStore(error);
        // A MakeStore override may skip the test and return null. Leaving here keeps that a skip;
        // the assertion below would turn it into a failure.
        if (IsSkipped()) return;
        ASSERT_TRUE(store_) << error;
        Start();
    }

    // Called from SetUp once folder_ exists, so an override may put files there. A null result has
    // to come with either a reason in error or a skipped test.
    virtual std::unique_ptr<Store> MakeStore(std::string& error) {
        return OpenSqliteStore((folder_ / "board.sqlite").string(), error);
    }

    void Start() {
        // The values set below overwrite whatever Options() returned, so an override can change
        // other settings, such as the rate limits, but not the port, key, logging, thread count,
        // slack or clock.
        ServerOptions options = Options();
        options.port = 0;
        options.ticketKey = std::string(40, 'k');
        options.logRequests = false;
        options.threads = 4;
        options.submitSlack = slack_; // the test's rounds are short
        // Server threads call this while the test thread moves the clock, which is why clock_ is
        // atomic.
        options.now = [this] { return clock_.load(); };
        server_ = std::make_unique<LeaderboardServer>(options, *store_, ShippedVerifier());
        // Port 0 leaves the choice to the system, so the number is known only after Bind. Binding
        // also comes before the thread starts, so Run has a port to serve and the client below can
        // be given it.
        ASSERT_FALSE(server_->Bind());
        thread_ = std::thread([this] { server_->Run(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    }

    // Hook for fixtures that need other settings. Start calls it during SetUp, so changing what it
    // returns later has no effect.
    virtual ServerOptions Options() { return {}; }

    void TearDown() override {
        // The order matters: Stop lets Run return, the join waits for that, and the server goes
        // before the store it holds by reference. The checks cover a SetUp that skipped or failed
        // early, when there is no server or thread.
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }

    // What a test looks at in a response. Status 0 means no HTTP response came at all, and a body
    // that is not JSON becomes a discarded JSON value.
    struct Answer {
        int status = 0;
        json body;
        std::string retryAfter;
    };

    // Sends one request and waits for its answer. An empty token sends no Authorization header,
    // and a method other than GET, PUT or DELETE goes out as POST.
    Answer Call(const std::string& method, const std::string& path, const std::string& token = {},
                const std::string& body = {}) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        httplib::Result r =
            method == "GET"      ? client_->Get(path, headers)
            : method == "PUT"    ? client_->Put(path, headers, body, "application/json")
            : method == "DELETE" ? client_->Delete(path, headers, body, "application/json")
                                 : client_->Post(path, headers, body, "application/json");
        Answer a;
        if (!r) return a;
        a.status = r->status;
        // With exceptions turned off, parse returns a discarded value for bad text, so the test
        // fails on its own checks and not on a parse error.
        a.body = json::parse(r->body, nullptr, false);
        a.retryAfter = r->get_header_value("Retry-After");
        return a;
    }

    // Makes a player under a name the server picks and returns the body, from which the tests read
    // "token" and "name".
    json Register() {
        Answer a = Call("POST", "/api/v1/players");
        EXPECT_EQ(a.status, 201);
        return a.body;
    }

    // Takes a ticket for a board and returns the body: "ticket" is the text to send back, "seed"
    // the round to play, and "day" the day it belongs to.
    json Ticket(const std::string& token, const std::string& board = "alltime") {
        Answer a = Call("POST", "/api/v1/tickets", token, json{{"board", board}}.dump());
        EXPECT_EQ(a.status, 201) << a.body;
        return a.body;
    }

    // Returns the whole answer without checking the status, since many tests expect a refusal.
    Answer Submit(const std::string& token, const std::string& ticket,
                  const std::string& recording) {
        return Call("POST", "/api/v1/scores", token,
                    json{{"ticket", ticket}, {"recording", recording}}.dump());
    }

    fs::path folder_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<LeaderboardServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    // 1798243200 is 20813 * 86400, the first second of a day. Tests that add a minute or two
    // therefore stay on the same day, and adding 86400 lands exactly on the next one.
    std::atomic<std::int64_t> clock_{1798243200}; // a UTC midnight
    // Seconds of tolerance between a round's length and its ticket's age. Start copies it into the
    // options, so a fixture has to change it before ServerTest::SetUp runs.
    double slack_ = 1;
};

TEST_F(ServerTest, AVerifiedRoundIsRankedAndTheTablesShowIt) {
    json player = Register();
    std::string token = player["token"];
    EXPECT_TRUE(NameProblem(player["name"]).empty()) << player["name"];
    json ticket = Ticket(token);
    std::string recording = RoundText(ticket["seed"]);
    // The ticket has to be at least about as old as the round is long, so a minute passes before
    // the submission.
    clock_ += 60;
    Answer a = Submit(token, ticket["ticket"], recording);
    ASSERT_EQ(a.status, 200) << a.body;
    // The expected score is read from the recording that was sent, which ties the server's answer
    // to the round and not to a fixed number.
    Recording sent;
    ASSERT_FALSE(ParseRecording(recording, sent));
    EXPECT_EQ(a.body["score"], *sent.score);
    EXPECT_EQ(a.body["alltime"]["rank"], 1);
    EXPECT_EQ(a.body["today"]["best"], *sent.score);

    // An all-time ticket puts the round on two tables, all-time and today's. They are read without
    // a token, and the daily table below stays empty.
    for (const char* table : {"alltime", "today"}) {
        Answer t = Call("GET", std::string("/api/v1/tables/") + table);
        ASSERT_EQ(t.status, 200);
        ASSERT_EQ(t.body["entries"].size(), 1u) << table;
        EXPECT_EQ(t.body["entries"][0]["name"], player["name"]);
    }
    EXPECT_TRUE(Call("GET", "/api/v1/tables/daily").body["entries"].empty());
    Answer mine = Call("GET", "/api/v1/players/me/tables/alltime", token);
    EXPECT_EQ(mine.body["rank"], 1);
}

TEST_F(ServerTest, TheDailyBoardGivesEveryPlayerTheDaysSeedAndItsOwnTable) {
    std::string a = Register()["token"], b = Register()["token"];
    json ta = Ticket(a, "daily"), tb = Ticket(b, "daily");
    EXPECT_EQ(ta["seed"], tb["seed"]);
    // Even the same player at the same moment gets a different seed on an all-time ticket, so the
    // shared seed belongs to the daily board.
    EXPECT_NE(Ticket(a)["seed"], ta["seed"]);
    clock_ += 60;
    ASSERT_EQ(Submit(a, ta["ticket"], RoundText(ta["seed"])).status, 200);
    EXPECT_EQ(Call("GET", "/api/v1/tables/daily").body["entries"].size(), 1u);
    EXPECT_TRUE(Call("GET", "/api/v1/tables/alltime").body["entries"].empty());
    clock_ += 86400; // the next day has its own seed
    EXPECT_NE(Ticket(a, "daily")["seed"], ta["seed"]);
}

TEST_F(ServerTest, RefusedSubmissionsSayWhyAndStoreNothing) {
    std::string token = Register()["token"], other = Register()["token"];
    json ticket = Ticket(token);
    // A forgery shows only on a round that scores, and random taps on some seeds score nothing.
    std::string good;
    Recording parsed;
    // Tries tap seeds 7 to 39 and stops at the first round that scores above zero. The assertion
    // after the loop stops the test if none did.
    for (std::uint64_t taps = 7; taps < 40 && !(parsed.score && *parsed.score > 0); ++taps) {
        good = RoundText(ticket["seed"], taps);
        parsed = Recording{};
        ASSERT_FALSE(ParseRecording(good, parsed));
    }
    ASSERT_GT(*parsed.score, 0);
    // Alters a copy of the parsed round and writes it out again, so the result is still
    // well-formed text and gets refused for its content, not its format.
    auto changed = [&](auto change) {
        Recording r = parsed;
        change(r);
        return RecordingText(r);
    };
    std::string signature = ticket["ticket"];
    std::string forgedTicket = signature;
    // Finds the player's id between two dots and turns 1 into 2. This relies on the fresh store
    // numbering its first player 1. The case below sends it as the second player, so the id fits
    // the sender and the signature is what no longer fits.
    forgedTicket[forgedTicket.find(".1.") + 1] = '2'; // another player's id, same signature

    struct Case {
        const char* name;
        std::string who, ticket, recording;
        int status;
        const char* reason;
    };
    clock_ += 60;
    // The tickets and recordings are paired so that one thing is wrong in each case. The last case
    // takes its ticket after the clock moved, so that ticket is brand new, yet the expected reason
    // is the seed.
    const Case cases[] = {
        {"a changed score", token, signature, changed([](Recording& r) { *r.score += 50; }), 422,
         "the recording claims"},
        // The claimed score with none of the taps that made it. (Moving the taps instead can
        // land them on tiles that score the same, on some seeds.)
        {"a forged recording", token, signature, changed([](Recording& r) {
             for (auto& f : r.frames)
                 f.presses.clear();
         }),
         422, "does not match"},
        {"a ticket of another player", other, signature, good, 403, "another player"},
        {"a forged ticket", other, forgedTicket, good, 400, "not one this server gave"},
        {"not a recording", token, signature, "hello\n", 400, "the recording: line 1"},
        {"another seed", token, std::string(Ticket(token)["ticket"]), good, 422, "another seed"},
    };
    for (const Case& c : cases) {
        Answer a = Submit(c.who, c.ticket, c.recording);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        // value() gives empty text when the error key is absent, so a missing reason fails this
        // check instead of throwing.
        EXPECT_NE(a.body.value("error", "").find(c.reason), std::string::npos)
            << c.name << ": " << a.body;
    }
    EXPECT_TRUE(Call("GET", "/api/v1/tables/alltime").body["entries"].empty());

    // Refusals used nothing up: the ticket still takes its own round, once.
    EXPECT_EQ(Submit(token, signature, good).status, 200);
    Answer again = Submit(token, signature, good);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["error"], "the ticket has been used");
    EXPECT_EQ(Call("GET", "/api/v1/tables/alltime").body["entries"].size(), 1u);
}

TEST_F(ServerTest, ARoundLongerThanItsTicketHasExistedIsRefused) {
    std::string token = Register()["token"];
    json ticket = Ticket(token);
    // The clock has not moved, so the ticket's age is zero and only the one second of slack_ is
    // allowed; the round is longer than that.
    Answer early = Submit(token, ticket["ticket"], RoundText(ticket["seed"])); // no time passed
    EXPECT_EQ(early.status, 422);
    EXPECT_NE(early.body["error"].get<std::string>().find("more than the time since"),
              std::string::npos);
}

// A round played offline waits in the game's queue and reaches the server when the network is
// back, after its ticket's 30 minutes: ranked on its ticket's day up to the late bound (7 days
// by default), and its ticket still counts once.
TEST_F(ServerTest, ARoundQueuedOfflineIsRankedLateOnItsTicketsDayOnceAndNotTooLate) {
    std::string token = Register()["token"];
    struct Case {
        const char* name;
        std::string board;
        std::int64_t after; // seconds from the ticket to its submission
        int status;
        const char* reason;
    };
    // The bounds in seconds: 31 minutes is just past the ticket's 30, 6 days is inside the 7-day
    // limit, and 7 * 86400 + 1 = 604801 is one second over it.
    const Case cases[] = {
        {"in its ticket's time", "alltime", 60, 200, ""},
        {"late, once its ticket expired", "alltime", 31 * 60, 200, ""},
        {"days late, on the day's board", "daily", 6 * 86400, 200, ""},
        {"beyond the late bound", "alltime", 7 * 86400 + 1, 410, "too old"},
        {"beyond the late bound, on the day's board", "daily", 8 * 86400, 410, "too old"},
    };
    // The clock runs on from case to case and is not reset. Each case measures its delay from a
    // ticket it takes itself, so the cases do not depend on the total.
    for (const Case& c : cases) {
        json ticket = Ticket(token, c.board);
        std::string recording = RoundText(ticket["seed"]);
        clock_ += c.after;
        Answer a = Submit(token, ticket["ticket"], recording);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        if (c.status != 200) {
            EXPECT_NE(a.body.value("error", "").find(c.reason), std::string::npos)
                << c.name << ": " << a.body;
            continue;
        }
        // Ranked on the day it was played, which is not the day it arrived.
        std::string table = c.board == "daily" ? "daily" : "today";
        // The ticket's own day is asked for explicitly, because after the delay the server's
        // current day may be a later one.
        std::string day = std::to_string(ticket["day"].get<std::int64_t>());
        Answer mine = Call("GET", "/api/v1/players/me/tables/" + table + "?day=" + day, token);
        EXPECT_EQ(mine.body["ranked"], true) << c.name << ": " << mine.body;
        // At least, not equal: the first two cases fall on the same day for the same player, so
        // the best may come from the earlier round.
        EXPECT_GE(mine.body["best"], a.body["score"]) << c.name;
        // Sent again at the same moment, the round gets 409 and not 410, so what refuses it is the
        // used ticket and not its age.
        Answer again = Submit(token, ticket["ticket"], recording);
        EXPECT_EQ(again.status, 409) << c.name << ": " << again.body;
        clock_ += 60;
    }
}

/// The server on a PostgreSQL database of its own (under tools/with-postgres.sh).
class PostgresServerTest : public ServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    std::unique_ptr<Store> MakeStore(std::string& error) override {
        if (!TestPostgres()) {
            // GTEST_SKIP returns from the function it stands in and needs a void one. The lambda
            // provides that, and SetUp then sees the skip through IsSkipped().
            [] { GTEST_SKIP() << "no PostgreSQL here (tools/with-postgres.sh gives one)"; }();
            return nullptr;
        }
        database_ = "td_server_" + std::to_string(::getpid());
        PostgresAdmin admin;
        std::string conninfo = admin.FreshDatabase(database_);
        return OpenPostgresStore(conninfo, error, 2);
    }
    std::string database_;
};

// The database restarts under a running server: while it is away a call is answered 503 with
// Retry-After (so the game keeps its round and sends it later), and once it is back the calls
// work again on connections made anew, with nothing lost.
TEST_P(PostgresServerTest, TheDatabaseAwayIsA503AndItsReturnIsServedAgain) {
    std::string token = Register()["token"];
    json ticket = Ticket(token);
    std::string recording = RoundText(ticket["seed"]);
    clock_ += 60;
    PostgresAdmin admin;
    // New connections are barred first and the open ones ended second. The other way round, the
    // store could reconnect in between and the call would succeed.
    admin.Run("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS false");
    admin.EndSessions(database_);
    Answer away = Submit(token, ticket["ticket"], recording);
    EXPECT_EQ(away.status, 503) << away.body;
    EXPECT_EQ(away.retryAfter, "5");
    EXPECT_NE(away.body.value("error", "").find("cannot be reached"), std::string::npos)
        << away.body;
    admin.Run("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true");
    // The same ticket and recording are accepted now, which shows that the attempt answered 503
    // did not use the ticket.
    Answer back = Submit(token, ticket["ticket"], recording);
    EXPECT_EQ(back.status, 200) << back.body;
    // This time new connections stay allowed, so the next call has to replace its dead connection
    // by itself and still answer 200.
    admin.EndSessions(database_); // a restart's ending, with the connections idle
    EXPECT_EQ(Call("GET", "/api/v1/players/me", token).status, 200);
    EXPECT_EQ(Call("GET", "/api/v1/tables/alltime").body["entries"].size(), 1u);
}

// The fixture does not read the parameter; the single value just runs the suite once and labels
// it.
INSTANTIATE_TEST_SUITE_P(Engines, PostgresServerTest, ::testing::Values("postgresql"));

TEST_F(ServerTest, BadRequestsGetClearErrors) {
    std::string token = Register()["token"];
    // The token is hex: one in sixteen ends in "0", so the forged one must differ from it.
    std::string forged = token;
    forged.back() = forged.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string method, path, token, body;
        int status;
        const char* reason;
    };
    // Several inputs sit right at a limit: 21 letters is one more than the 20 allowed, and the
    // name with a two-byte letter is three characters long, so its length passes and its letters
    // are refused. The oversized body is 3 << 20 = 3145728 spaces.
    const Case cases[] = {
        {"no token", "POST", "/api/v1/tickets", "", "", 401, "needs the player's token"},
        {"a wrong secret", "POST", "/api/v1/tickets", forged, "", 401, "no player has this token"},
        {"a body that is not JSON", "PUT", "/api/v1/players/me/name", token, "{\"name\":", 400,
         "not JSON"},
        {"a name with markup", "PUT", "/api/v1/players/me/name", token,
         R"({"name":"<script>x</script>"})", 400, "not \"<\""},
        {"a name too long", "PUT", "/api/v1/players/me/name", token,
         json{{"name", std::string(21, 'a')}}.dump(), 400, "3 to 20"},
        {"a name of other letters", "PUT", "/api/v1/players/me/name", token,
         json{{"name", "Zo\xc3\xab"}}.dump(), 400, "outside plain letters"},
        {"an unknown table", "GET", "/api/v1/tables/weekly", "", "", 404, "alltime, today"},
        {"a bad day", "GET", "/api/v1/tables/today?day=-1", "", "", 400, "whole number"},
        {"an oversized body", "POST", "/api/v1/scores", token, std::string(3 << 20, ' '), 413,
         "larger than"},
        {"an unknown call", "GET", "/api/v1/scores", "", "", 404, "no such call"},
    };
    for (const Case& c : cases) {
        Answer a = Call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        EXPECT_NE(a.body.value("error", "").find(c.reason), std::string::npos)
            << c.name << ": " << a.body;
    }
    // After the refused names, a good one with letters, spaces and a digit goes through, and
    // reading the player back shows it was stored.
    Answer renamed = Call("PUT", "/api/v1/players/me/name", token, R"({"name":"Tile Ace 7"})");
    EXPECT_EQ(renamed.status, 200);
    EXPECT_EQ(Call("GET", "/api/v1/players/me", token).body["name"], "Tile Ace 7");
}

TEST_F(ServerTest, APlayerDeletedLeavesNoEntryAndTheirTokenNoLongerWorks) {
    std::string a = Register()["token"], b = Register()["token"];
    for (const std::string& who : {a, b}) {
        json t = Ticket(who);
        clock_ += 60;
        ASSERT_EQ(Submit(who, t["ticket"], RoundText(t["seed"], who == a ? 7 : 8)).status, 200);
    }
    EXPECT_EQ(Call("GET", "/api/v1/tables/alltime").body["entries"].size(), 2u);
    EXPECT_EQ(Call("DELETE", "/api/v1/players/me", a).status, 200);
    EXPECT_EQ(Call("GET", "/api/v1/tables/alltime").body["entries"].size(), 1u);
    EXPECT_EQ(Call("GET", "/api/v1/players/me", a).status, 401);
    // With the other entry gone the remaining player is first, whichever of the two had scored
    // higher.
    EXPECT_EQ(Call("GET", "/api/v1/players/me/tables/alltime", b).body["rank"], 1);
}

class HeadlessClientTest : public ServerTest {
    void SetUp() override {
        slack_ = 3600; // the runner plays in no time and submits at once
        ServerTest::SetUp();
    }
};

TEST_F(HeadlessClientTest, TwoPlayersRoundsFromTheHeadlessRunnerComeOutInOrder) {
    std::vector<json> answers;
    // Each pass runs the headless program as its own process with its own player file, so the
    // server sees two separate players.
    for (int tapSeed : {3, 11}) {
        fs::path player = folder_ / ("player" + std::to_string(tapSeed));
        std::string command = std::string(TILEDRIFT_HEADLESS) + " --data " + TILEDRIFT_ASSETS +
                              " --submit http://127.0.0.1:" + std::to_string(server_->Port()) +
                              " --player " + player.string() + " --tap-seed " +
                              std::to_string(tapSeed) + " --submit-now";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_TRUE(out);
        char line[4096] = {};
        // The program is expected to print its result as one JSON line, which is the part read
        // here. If it prints nothing the text is empty, and the status check below stops the test.
        std::string text = std::fgets(line, sizeof line, out) ? line : "";
        EXPECT_EQ(::pclose(out), 0) << text;
        answers.push_back(json::parse(text, nullptr, false));
        ASSERT_EQ(answers.back()["status"], 200) << text;
        EXPECT_EQ(answers.back()["score"], answers.back()["claimed"]);
        // The file kept for the player must not be readable by other users of the machine.
        EXPECT_EQ(fs::status(player).permissions() & fs::perms::others_read, fs::perms::none);
    }
    json entries = Call("GET", "/api/v1/tables/alltime").body["entries"];
    ASSERT_EQ(entries.size(), 2u);
    int first = answers[0]["score"], second = answers[1]["score"];
    // Which run scores higher is not fixed in advance, so the expected order is worked out from
    // the two answers.
    int high = std::max(first, second), low = std::min(first, second);
    EXPECT_EQ(entries[0]["score"], high);
    EXPECT_EQ(entries[1]["score"], low);
    EXPECT_EQ(entries[1]["rank"], high == low ? 1 : 2); // equal scores share a place
}

class LimitedServerTest : public ServerTest {
    ServerOptions Options() override {
        ServerOptions o;
        // Each pair is a refill rate per second and the number of calls allowed at once. {0.1, 2}
        // lets two registrations through and then one every 10 seconds; {0.5, 3} lets three writes
        // through and then one every 2 seconds.
        o.registerPerAddress = {0.1, 2};
        o.writesPerPlayer = {0.5, 3};
        return o;
    }
};

TEST_F(LimitedServerTest, TooManyCallsAreAnswered429WithRetryAfter) {
    std::string token = Register()["token"];
    // Uses up the second of the two registrations allowed. The clock stands still, so nothing is
    // refilled before the third.
    Register();
    Answer third = Call("POST", "/api/v1/players");
    EXPECT_EQ(third.status, 429);
    // One call at 0.1 per second takes 1 / 0.1 = 10 seconds to come back, and that is the wait the
    // header gives.
    EXPECT_EQ(third.retryAfter, "10");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Call("POST", "/api/v1/tickets", token).status, 201);
    Answer limited = Call("POST", "/api/v1/tickets", token);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.retryAfter, "2");
    EXPECT_EQ(Call("GET", "/api/v1/tables/alltime").status, 200); // reads are not writes
    // Two seconds at 0.5 per second give back exactly one write, so waiting as long as Retry-After
    // said is enough.
    clock_ += 2;
    EXPECT_EQ(Call("POST", "/api/v1/tickets", token).status, 201);
}

} // namespace
} // namespace td::test
