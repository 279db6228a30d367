// The server killed at random moments while rounds are submitted, again and again: every
// score it acknowledged is stored, and none twice.

#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "app/server/Client.h"
#include "support/TestPostgres.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// tiledrift-server started on a free loopback port; its URL once it listens.
struct ServerProcess {
    // -1 means there is no child to kill.
    pid_t pid = -1;
    std::string url;

    // Starts the server on port 0, so the system picks a free port, and learns the real address
    // from the line the server prints on stderr. Returns false if the output ends without that
    // line, as it does when the program cannot be run and the child exits with 127.
    bool Start(const fs::path& state, const std::string& database) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            std::string stateArg = state.string(), keyArg = (state / "key").string();
            ::execl(TILEDRIFT_SERVER, TILEDRIFT_SERVER, "--listen", "127.0.0.1:0", "--state",
                    stateArg.c_str(), "--key-file", keyArg.c_str(), "--data", TILEDRIFT_ASSETS,
                    "--database", database.c_str(), "--round-slack", "3600", "--quiet",
                    "--player-rate", "1000", nullptr);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent's copy of the write end is closed by now; with it open, the read loop would
        // never see the end of the output after the server died.
        FILE* err = ::fdopen(pipeFds[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, err)) {
            std::string text = line;
            auto at = text.find("listening on ");
            if (at != std::string::npos) {
                // 13 is the length of "listening on ".
                url = text.substr(at + 13);
                url.erase(url.find_last_not_of("\n") + 1);
                break;
            }
        }
        // The rest of its output is not read; the server writes little with --quiet.
        std::thread([err] {
            // Keeps emptying the pipe, so that the server cannot block on a full one. The thread
            // owns err from here on and ends by itself when the server's death closes the pipe.
            char drain[512];
            while (std::fgets(drain, sizeof drain, err)) {
            }
            std::fclose(err);
        }).detach();
        return !url.empty();
    }

    // SIGKILL gives the server no chance to finish or clean up. Waiting for the child makes sure
    // it is gone before the next one opens the same state.
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

/// The server's database: SQLite in its state folder, or a PostgreSQL database of the test's
/// own (under tools/with-postgres.sh), whose tables the checks read beside it.
class ServerKill : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The process id keeps runs side by side out of each other's folders; what an earlier run
        // left under the same id is removed first.
        state_ = fs::temp_directory_path() / ("td-kill-" + std::to_string(::getpid()));
        fs::remove_all(state_);
        fs::create_directories(state_);
        if (GetParam() == "sqlite") {
            database_ = "sqlite:" + (state_ / "leaderboard.sqlite").string();
            return;
        }
        if (!TestPostgres())
            GTEST_SKIP() << "no PostgreSQL here (tools/with-postgres.sh gives one)";
        std::string name = "td_kill_" + std::to_string(::getpid());
        conninfo_ = PostgresAdmin().FreshDatabase(name);
        // The server takes a URI: the same settings in its query.
        std::istringstream settings(conninfo_);
        database_ = "postgresql:///" + name + "?";
        for (std::string kv; settings >> kv;)
            if (kv.rfind("dbname=", 0) != 0) database_ += kv + "&";
        database_.pop_back();
    }
    void TearDown() override { fs::remove_all(state_); }

    /// The one number an SQL statement answers, from the server's database.
    std::string Value(const std::string& sql) {
        // Opens a connection of its own for each call and returns the first column of the first
        // row as text. For SQLite, a NULL, no row or a statement that fails to prepare gives an
        // empty string.
        if (GetParam() != "sqlite") return PostgresAdmin(conninfo_.c_str()).Run(sql);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((state_ / "leaderboard.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        std::string value;
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    }

    fs::path state_;
    std::string database_, conninfo_;
};

// Twelve times over, a server is started on the same state and database, a thread submits played
// rounds to it, and the server is killed in the middle. Tickets without an answer are carried into
// the next pass and settled there. The tables are compared with the acknowledged tickets only
// after the last kill.
TEST_P(ServerKill, NoAcknowledgedScoreIsLostOrCountedTwice) {
    const fs::path& state = state_;
    std::ofstream(state / "key") << std::string(48, 'q') << '\n';

    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.trace = false;
    HeadlessGame game(options);
    ASSERT_FALSE(game.Load());

    // The seed fixes the delays, though not what the server is doing when the kill arrives.
    std::mt19937 pick(12345);
    std::string token;
    std::set<std::string> acknowledged;           // tickets answered 200
    std::map<std::string, std::string> uncertain; // ticket -> recording, no answer seen
    int tapSeed = 0;
    for (int round = 0; round < 12; ++round) {
        ServerProcess server;
        ASSERT_TRUE(server.Start(state, database_)) << "the server did not start";
        server::LeaderboardClient client(server.url);
        // Registered once: the same token has to go on working after every restart.
        if (token.empty()) {
            auto reg = client.Register();
            ASSERT_TRUE(reg.Ok()) << reg.error;
            token = reg.body["token"];
        }
        // Those whose answer was lost: sent again, each is either new (200) or already
        // stored (409), never stored twice.
        for (auto it = uncertain.begin(); it != uncertain.end();) {
            // Runs before the submitter thread exists, and the join below ends that thread before
            // the next pass, so the two containers need no lock. A 409 means the score was stored
            // although its answer was lost.
            auto again = client.Submit(token, it->first, it->second);
            ASSERT_TRUE(again.status == 200 || again.status == 409) << again.error;
            if (again.status == 200) acknowledged.insert(it->first);
            it = uncertain.erase(it);
        }
        std::atomic<bool> stop = false;
        std::thread submitter([&] {
            // The thread has a client of its own, so none is shared between threads.
            server::LeaderboardClient own(server.url);
            while (!stop) {
                auto ticket = own.Ticket(token, "alltime");
                // No ticket usually means the server is already gone; nothing was sent that would
                // need settling.
                if (!ticket.Ok()) break;
                std::string error;
                RoundPlay play;
                play.tapSeed = std::uint64_t(++tapSeed);
                auto played =
                    PlayRankedRound(game, ticket.body["seed"], TILEDRIFT_VERSION, play, error);
                if (!played) break;
                std::string id = ticket.body["ticket"];
                std::string text = RecordingText(*played);
                // Noted before it is sent: if the kill comes during Submit, the entry stays behind
                // and the next pass sends the same recording again.
                uncertain[id] = text;
                auto answer = own.Submit(token, id, text);
                if (answer.status == 0) break; // killed on the way
                if (answer.status == 200) acknowledged.insert(id);
                // With an answer in hand the ticket is settled, whatever the status; one other
                // than 200 then fails the test.
                uncertain.erase(id);
                EXPECT_TRUE(answer.status == 200) << answer.error;
            }
        });
        // Between 30 and 279 ms, so kills fall at different stages of a submission.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + pick() % 250));
        // The kill comes before stop, so that it hits a thread still at work. The thread then ends
        // through a failed request or the flag, and must be joined before its variables go out of
        // scope.
        server.Kill();
        stop = true;
        submitter.join();
    }

    // Every acknowledged ticket's score is stored once, and the per-score counts agree.
    auto number = [&](const char* sql) {
        // An empty answer becomes -1, because stoll would throw on it.
        std::string value = Value(sql);
        return value.empty() ? -1 : std::stoll(value);
    };
    // Value returns a single field, so the query joins all ticket ids with blanks and they are
    // split again here.
    std::set<std::string> stored;
    std::istringstream tickets(
        Value(GetParam() == "sqlite" ? "SELECT COALESCE(group_concat(ticket, ' '), '') FROM scores"
                                     : "SELECT COALESCE(string_agg(ticket, ' '), '') FROM scores"));
    for (std::string ticket; tickets >> ticket;)
        stored.insert(ticket);
    // Without a few acknowledged scores the loop below would prove nothing.
    EXPECT_GT(acknowledged.size(), 5u);
    for (const std::string& ticket : acknowledged) {
        // Skips the three characters "t1." and takes the 32 of the id, the form in which the table
        // keeps it.
        std::string id = ticket.substr(3, 32); // t1.ID.
        EXPECT_TRUE(stored.count(id)) << "acknowledged and lost: " << ticket;
    }
    // The set drops repeated ids and the row count does not, so a score stored twice makes them
    // differ.
    EXPECT_EQ(number("SELECT COUNT(*) FROM scores"), std::int64_t(stored.size()));
    EXPECT_EQ(number("SELECT COUNT(*) FROM scores"), number("SELECT COUNT(*) FROM used_tickets"));
    // The counters are kept apart from the rows of bests; a kill that let one be saved without the
    // other would leave the sums unequal.
    EXPECT_EQ(number("SELECT COALESCE(SUM(players), 0) FROM score_counts"),
              number("SELECT COUNT(*) FROM bests"));
    EXPECT_EQ(number("SELECT COALESCE(SUM(players), 0) FROM score_blocks"),
              number("SELECT COUNT(*) FROM bests"));
}

// Runs the whole test once per database engine; the PostgreSQL run is skipped where no such server
// is at hand.
INSTANTIATE_TEST_SUITE_P(Engines, ServerKill, ::testing::Values("sqlite", "postgresql"));

} // namespace
} // namespace td::test
