// The server killed at random moments while rounds are submitted, again and again: every
// score it acknowledged is stored, and none twice.

#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "app/server/Client.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// tiledrift-server started on a free loopback port; its URL once it listens.
struct ServerProcess {
    pid_t pid = -1;
    std::string url;

    bool Start(const fs::path& state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            std::string stateArg = state.string(), keyArg = (state / "key").string();
            ::execl(TILEDRIFT_SERVER, TILEDRIFT_SERVER, "--listen", "127.0.0.1:0", "--state",
                    stateArg.c_str(), "--key-file", keyArg.c_str(), "--data", TILEDRIFT_ASSETS,
                    "--round-slack", "3600", "--quiet", "--player-rate", "1000", nullptr);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        FILE* err = ::fdopen(pipeFds[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, err)) {
            std::string text = line;
            auto at = text.find("listening on ");
            if (at != std::string::npos) {
                url = text.substr(at + 13);
                url.erase(url.find_last_not_of("\n") + 1);
                break;
            }
        }
        // The rest of its output is not read; the server writes little with --quiet.
        std::thread([err] {
            char drain[512];
            while (std::fgets(drain, sizeof drain, err)) {
            }
            std::fclose(err);
        }).detach();
        return !url.empty();
    }

    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

TEST(ServerKill, NoAcknowledgedScoreIsLostOrCountedTwice) {
    fs::path state = fs::temp_directory_path() / ("td-kill-" + std::to_string(::getpid()));
    fs::remove_all(state);
    fs::create_directories(state);
    std::ofstream(state / "key") << std::string(48, 'q') << '\n';

    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.trace = false;
    HeadlessGame game(options);
    ASSERT_FALSE(game.Load());

    std::mt19937 pick(12345);
    std::string token;
    std::set<std::string> acknowledged;           // tickets answered 200
    std::map<std::string, std::string> uncertain; // ticket -> recording, no answer seen
    int tapSeed = 0;
    for (int round = 0; round < 12; ++round) {
        ServerProcess server;
        ASSERT_TRUE(server.Start(state)) << "the server did not start";
        server::LeaderboardClient client(server.url);
        if (token.empty()) {
            auto reg = client.Register();
            ASSERT_TRUE(reg.Ok()) << reg.error;
            token = reg.body["token"];
        }
        // Those whose answer was lost: sent again, each is either new (200) or already
        // stored (409), never stored twice.
        for (auto it = uncertain.begin(); it != uncertain.end();) {
            auto again = client.Submit(token, it->first, it->second);
            ASSERT_TRUE(again.status == 200 || again.status == 409) << again.error;
            if (again.status == 200) acknowledged.insert(it->first);
            it = uncertain.erase(it);
        }
        std::atomic<bool> stop = false;
        std::thread submitter([&] {
            server::LeaderboardClient own(server.url);
            while (!stop) {
                auto ticket = own.Ticket(token, "alltime");
                if (!ticket.Ok()) break;
                std::string error;
                RoundPlay play;
                play.tapSeed = std::uint64_t(++tapSeed);
                auto played =
                    PlayRankedRound(game, ticket.body["seed"], TILEDRIFT_VERSION, play, error);
                if (!played) break;
                std::string id = ticket.body["ticket"];
                std::string text = RecordingText(*played);
                uncertain[id] = text;
                auto answer = own.Submit(token, id, text);
                if (answer.status == 0) break; // killed on the way
                if (answer.status == 200) acknowledged.insert(id);
                uncertain.erase(id);
                EXPECT_TRUE(answer.status == 200) << answer.error;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + pick() % 250));
        server.Kill();
        stop = true;
        submitter.join();
    }

    // Every acknowledged ticket's score is stored once, and the per-score counts agree.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((state / "leaderboard.sqlite").c_str(), &db), SQLITE_OK);
    auto number = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    std::set<std::string> stored;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT ticket FROM scores", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        stored.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    EXPECT_GT(acknowledged.size(), 5u);
    for (const std::string& ticket : acknowledged) {
        std::string id = ticket.substr(3, 32); // t1.ID.
        EXPECT_TRUE(stored.count(id)) << "acknowledged and lost: " << ticket;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM scores"), std::int64_t(stored.size()));
    EXPECT_EQ(number("SELECT COUNT(*) FROM scores"), number("SELECT COUNT(*) FROM used_tickets"));
    EXPECT_EQ(number("SELECT COALESCE(SUM(players), 0) FROM score_counts"),
              number("SELECT COUNT(*) FROM bests"));
    EXPECT_EQ(number("SELECT COALESCE(SUM(players), 0) FROM score_blocks"),
              number("SELECT COUNT(*) FROM bests"));
    sqlite3_close(db);
    fs::remove_all(state);
}

} // namespace
} // namespace td::test
