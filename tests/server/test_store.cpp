/*
 * Runs the same checks against the SQLite and PostgreSQL stores: ranking, single use of tickets,
 * deletion, concurrent submissions and the schema upgrade. The test parameter picks the engine in
 * SetUp, and the tests then work through the common Store interface, with small helpers that add
 * players and scores. Expected ranks follow one rule throughout: one plus the number of better
 * bests. A second suite, for PostgreSQL alone, ends the store's connections from an admin session
 * and checks that calls recover or report the database as unavailable.
 */
#include "app/server/Store.h"
#include "support/TestPostgres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using namespace td::server;

/// A fresh, empty store of each engine: SQLite in a temporary folder, and PostgreSQL when the
/// test runs under tools/with-postgres.sh (a database of its own per test).
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterized tests end in a slash and an index. The slash would split the
        // folder path and does not belong in a database name, so anything that is not a letter or
        // digit becomes an underscore.
        for (char& c : name)
            if (!std::isalnum((unsigned char)c)) c = '_';
        name = "td_" + std::to_string(::getpid()) + "_" + name;
        std::string error;
        // folder_ is set for SQLite alone, and conninfo_ and database_ for PostgreSQL alone.
        // TearDown tells from an empty folder_ that there is nothing to remove.
        if (GetParam() == "sqlite") {
            folder_ = fs::temp_directory_path() / name;
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            store_ = OpenSqliteStore((folder_ / "s.sqlite").string(), error);
        } else {
            // Returns from SetUp at once, so the check on store_ below is not reached and the test
            // body does not run.
            if (!TestPostgres())
                GTEST_SKIP() << "no PostgreSQL here (tools/with-postgres.sh gives one)";
            PostgresAdmin admin;
            conninfo_ = admin.FreshDatabase(name);
            database_ = name;
            store_ = OpenPostgresStore(conninfo_, error);
        }
        ASSERT_TRUE(store_) << error;
    }
    void TearDown() override {
        // The store is closed before its folder is removed, so the database file is no longer open
        // when it is deleted.
        store_.reset();
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    std::int64_t Player(const std::string& name) { return store_->AddPlayer("h", name, 1); }
    // Submits a round under a ticket not used before, so a repeated ticket cannot be the cause of
    // a refusal. Braces evaluate left to right: the first call sends "ticket1" and 101, the second
    // "ticket2" and 102.
    SubmitResult Score(std::int64_t player, std::int32_t score, std::int64_t day = 5,
                       bool daily = false) {
        return store_->Submit(
            {"ticket" + std::to_string(++tickets_), player, daily, day, score, 100 + tickets_});
    }

    fs::path folder_;
    std::string database_, conninfo_;
    std::unique_ptr<Store> store_;
    int tickets_ = 0;
};

TEST_P(StoreTest, TablesRankEachPlayersBestAndEqualScoresSharePlaces) {
    auto a = Player("Ann"), b = Player("Bob"), c = Player("Cy"), d = Player("Di");
    Score(a, 30);
    Score(b, 50);
    Score(a, 20); // worse than Ann's best: changes nothing
    Score(c, 50, 6);
    Score(d, 10, 6);
    Score(d, 40, 6, true); // the daily board's, not the all-time table's

    // The day passed for the all-time board is 0, although the scores are on days 5 and 6: that
    // board does not depend on it.
    auto top = store_->Top(Board::AllTime, 0, 10);
    ASSERT_EQ(top.size(), 4u);
    struct Row {
        std::int64_t rank;
        std::string name;
        std::int32_t score;
    };
    // Two players share first place with 50, so the next is third and not second. Di stands at 10
    // because the 40 went to the daily board.
    const Row want[] = {{1, "Bob", 50}, {1, "Cy", 50}, {3, "Ann", 30}, {4, "Di", 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(top[i].rank, want[i].rank) << i;
        EXPECT_EQ(top[i].name, want[i].name) << i;
        EXPECT_EQ(top[i].score, want[i].score) << i;
    }
    struct Case {
        std::int64_t player;
        Board board;
        std::int64_t day;
        bool ranked;
        std::int64_t rank;
        std::int32_t best;
    };
    // A player without a round on that board and day is unranked, with rank and best both 0. On
    // day 5 Ann is second behind Bob's 50; on day 6 Di is second with 10, behind Cy.
    const Case cases[] = {
        {a, Board::AllTime, 0, true, 3, 30}, {c, Board::AllTime, 0, true, 1, 50},
        {a, Board::Today, 5, true, 2, 30},   {c, Board::Today, 6, true, 1, 50},
        {d, Board::Today, 6, true, 2, 10},   {a, Board::Today, 6, false, 0, 0},
        {d, Board::Daily, 6, true, 1, 40},   {a, Board::Daily, 6, false, 0, 0},
    };
    for (const Case& k : cases) {
        Standing s = store_->StandingOf(k.player, k.board, k.day);
        EXPECT_EQ(s.ranked, k.ranked) << k.player << " " << ToString(k.board) << " " << k.day;
        EXPECT_EQ(s.rank, k.rank) << k.player << " " << ToString(k.board) << " " << k.day;
        EXPECT_EQ(s.best, k.best) << k.player << " " << ToString(k.board) << " " << k.day;
    }
    Score(a, 60); // a new best moves Ann up and everyone else down
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).rank, 1);
    EXPECT_EQ(store_->StandingOf(b, Board::AllTime, 0).rank, 2);
    // The limit cuts the list: four players are ranked and two are returned.
    EXPECT_EQ(store_->Top(Board::AllTime, 0, 2).size(), 2u);
}

TEST_P(StoreTest, ATicketCountsOnceAndAPlayerLeavesWhole) {
    auto a = Player("Ann"), b = Player("Bob");
    EXPECT_EQ(store_->Submit({"t", a, false, 5, 30, 1}), SubmitResult::Stored);
    // The second use brings a higher score on purpose: if it were counted, the best checked below
    // would be 90 and not 30.
    EXPECT_EQ(store_->Submit({"t", a, false, 5, 90, 2}), SubmitResult::TicketUsed);
    EXPECT_EQ(store_->Submit({"u", 999, false, 5, 90, 2}), SubmitResult::NoPlayer);
    Score(b, 20);
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).best, 30);
    EXPECT_EQ(store_->StandingOf(b, Board::AllTime, 0).rank, 2);

    EXPECT_TRUE(store_->Rename(a, "Annie"));
    EXPECT_EQ(store_->FindPlayer(a)->name, "Annie");
    EXPECT_TRUE(store_->DeletePlayer(a));
    EXPECT_FALSE(store_->FindPlayer(a));
    // Deleting a player who is already gone reports false and does not fail.
    EXPECT_FALSE(store_->DeletePlayer(a));
    // Bob was second behind Ann's 30. Her score has to leave the all-time counts and those of day
    // 5 too, or he would stay second on one of them.
    EXPECT_EQ(store_->StandingOf(b, Board::AllTime, 0).rank, 1);
    EXPECT_EQ(store_->StandingOf(b, Board::Today, 5).rank, 1);
    EXPECT_EQ(store_->Top(Board::AllTime, 0, 10).size(), 1u);
    EXPECT_EQ(store_->PlayerCount(), 1);
}

// Submissions from many threads at once, each raising or lowering counts that others change
// too: every one is stored, none waits forever on another, and each rank agrees with the bests.
TEST_P(StoreTest, SubmissionsFromManyThreadsAtOnceKeepTheCountsRight) {
    std::vector<std::int64_t> players;
    for (int i = 0; i < 12; ++i)
        players.push_back(Player("P" + std::to_string(i)));
    // The threads only count successes, and the checks run on the test thread after the joins.
    std::atomic<int> stored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // The threads start 7 players apart and walk round the 12, so they keep meeting on
                // the same players. With t = 1 and i = 2 the player is 9 and the score (13 + 14) %
                // 25 = 2.
                std::int64_t player = players[std::size_t(t * 7 + i) % players.size()];
                // 320 submissions share 25 possible scores, so threads often change the same
                // counts and many bests are equal.
                std::int32_t score = (t * 13 + i * 7) % 25;
                std::string ticket = "c" + std::to_string(t) + "." + std::to_string(i);
                if (store_->Submit({ticket, player, false, 5, score, i}) == SubmitResult::Stored)
                    ++stored;
                // The answer is not used; the read is there to run among the writes of the other
                // threads.
                store_->StandingOf(player, Board::AllTime, 0);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stored, 8 * 40);
    // Read after the joins, when the bests no longer move. Every round was an ordinary one on day
    // 5, so the all-time and today's tables must give the same ranks.
    std::vector<std::int32_t> bests;
    for (auto p : players)
        bests.push_back(store_->StandingOf(p, Board::AllTime, 0).best);
    for (std::size_t i = 0; i < players.size(); ++i) {
        std::int64_t above =
            std::count_if(bests.begin(), bests.end(), [&](std::int32_t b) { return b > bests[i]; });
        EXPECT_EQ(store_->StandingOf(players[i], Board::AllTime, 0).rank, 1 + above) << i;
        EXPECT_EQ(store_->StandingOf(players[i], Board::Today, 5).rank, 1 + above) << i;
    }
}

// Ranks over scores far apart and close together, bests that move within their block of
// scores and out of it, and a player leaving: the places a submission answers and those read
// later both agree with a count of the better bests.
TEST_P(StoreTest, RanksAgreeWithTheBestsAcrossTheWholeSpreadOfScores) {
    struct Step {
        int player;
        std::int32_t score;
    };
    // Values lie close together around 64 and 128 and far out at 5000 and 70000. Some steps raise
    // a best slightly (5000 to 5001), some by a lot (1 to 6000), and some must change nothing,
    // such as 4 after 127.
    const Step steps[] = {{0, 0},    {1, 63},    {2, 64},   {3, 65},   {4, 127}, {5, 128},
                          {6, 5000}, {7, 70000}, {0, 62},   {1, 64},   {2, 200}, {3, 64},
                          {8, 64},   {9, 1},     {6, 5001}, {9, 6000}, {4, 4},   {0, 63}};
    std::vector<std::int64_t> players;
    for (int i = 0; i < 10; ++i)
        players.push_back(Player("P" + std::to_string(i)));
    // The test's own record of the bests, kept apart from the store. A player enters it with a
    // first round, so those who have not played yet are neither counted nor checked.
    std::map<int, std::int32_t> best;
    auto rankOf = [&](std::int32_t score) {
        return 1 + std::count_if(best.begin(), best.end(),
                                 [&](const auto& b) { return b.second > score; });
    };
    auto checkAll = [&](const std::string& after) {
        for (const auto& [who, score] : best) {
            Standing all = store_->StandingOf(players[std::size_t(who)], Board::AllTime, 0);
            Standing today = store_->StandingOf(players[std::size_t(who)], Board::Today, 5);
            EXPECT_EQ(all.best, score) << after << ", P" << who;
            EXPECT_EQ(all.rank, rankOf(score)) << after << ", P" << who;
            EXPECT_EQ(today.rank, rankOf(score)) << after << ", P" << who;
        }
    };
    for (const Step& step : steps) {
        // try_emplace adds a first score or leaves the existing one, and gives a reference to it
        // either way; max then keeps the better. It is updated before the submission, so rankOf
        // already describes the state the store should answer with.
        std::int32_t& b = best.try_emplace(step.player, step.score).first->second;
        b = std::max(b, step.score);
        Places places;
        std::string what = "P" + std::to_string(step.player) + " " + std::to_string(step.score);
        ASSERT_EQ(
            store_->Submit({"r" + std::to_string(++tickets_), players[std::size_t(step.player)],
                            false, 5, step.score, tickets_},
                           &places),
            SubmitResult::Stored)
            << what;
        // An ordinary round returns two places, and as all rounds so far are on day 5 both must
        // show the same best and rank. They are the player's best, not the score just sent, which
        // may be lower.
        for (const Standing& place : {places.first, places.second}) {
            EXPECT_TRUE(place.ranked) << what;
            EXPECT_EQ(place.best, b) << what;
            EXPECT_EQ(place.rank, rankOf(b)) << what;
        }
        checkAll("after " + what);
    }
    // P2's best is 200 by now, so taking it out must move the players with 128 and less up one
    // place, while those above keep theirs.
    ASSERT_TRUE(store_->DeletePlayer(players[2]));
    best.erase(2);
    checkAll("after P2 left");

    // A round of the day's board: one place, on that board alone.
    Places daily;
    // The player's all-time best is 63, but the daily board knows just this round: first place
    // with 90, and the second place stays unranked.
    ASSERT_EQ(store_->Submit({"d", players[0], true, 5, 90, 1}, &daily), SubmitResult::Stored);
    EXPECT_TRUE(daily.first.ranked);
    EXPECT_EQ(daily.first.rank, 1);
    EXPECT_EQ(daily.first.best, 90);
    EXPECT_FALSE(daily.second.ranked);
}

TEST_P(StoreTest, OpeningAgainKeepsTheDataAndTheSchema) {
    auto a = Player("Ann");
    Score(a, 30);
    EXPECT_EQ(store_->SchemaVersion(), 3);
    // The first store is closed before the same file or database is opened again, so what is read
    // afterwards was really saved.
    store_.reset();
    std::string error;
    store_ = GetParam() == "sqlite" ? OpenSqliteStore((folder_ / "s.sqlite").string(), error)
                                    : OpenPostgresStore(conninfo_, error);
    ASSERT_TRUE(store_) << error;
    EXPECT_EQ(store_->SchemaVersion(), 3);
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).best, 30);
}

// A store made before the counts were also kept per block of scores: opening it sums its
// counts into blocks, and its ranks stay right.
TEST_P(StoreTest, AStoreOfTheSchemaBeforeGetsItsBlocksOfCounts) {
    std::vector<std::int64_t> players;
    const std::int32_t scores[] = {10, 70, 70, 300, 5, 64};
    for (std::int32_t score : scores) {
        players.push_back(Player("P" + std::to_string(players.size())));
        Score(players.back(), score);
    }
    // The store is closed so that the schema can be changed behind it through a separate
    // connection.
    store_.reset();
    // Dropping the table and the row for version 3 makes the database look one version older, with
    // players and scores untouched. Opening it must then run the upgrade.
    const char* back = "DROP TABLE score_blocks; DELETE FROM schema_version WHERE version = 3;";
    std::string error;
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder_ / "s.sqlite").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, back, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        // Closed before the store opens the file, so this connection holds no lock that could get
        // in the way of the upgrade.
        sqlite3_close(db);
        store_ = OpenSqliteStore((folder_ / "s.sqlite").string(), error);
    } else {
        PostgresAdmin old(conninfo_.c_str());
        // PostgreSQL also has three functions, which are dropped along with the table. Leaving out
        // the argument lists works as long as each name stands for one function.
        old.Run(std::string(back) +
                " DROP FUNCTION td_submit; DROP FUNCTION td_count; DROP FUNCTION td_rank;");
        store_ = OpenPostgresStore(conninfo_, error);
    }
    ASSERT_TRUE(store_) << error;
    EXPECT_EQ(store_->SchemaVersion(), 3);
    // Worked out from the scores above: 300 is first, the two 70s share second, 64 has three above
    // it and is fourth, then 10 and 5.
    const std::int64_t ranks[] = {5, 2, 2, 1, 6, 4};
    for (std::size_t i = 0; i < players.size(); ++i)
        EXPECT_EQ(store_->StandingOf(players[i], Board::AllTime, 0).rank, ranks[i]) << i;
    Score(players[4], 71); // out of its block, above both 70s
    // With 71 this player has just the 300 above, so second place; each 70 now has two above it
    // and drops to third. The counts built by the upgrade must therefore also take changes
    // correctly.
    EXPECT_EQ(store_->StandingOf(players[4], Board::AllTime, 0).rank, 2);
    EXPECT_EQ(store_->StandingOf(players[1], Board::AllTime, 0).rank, 3);
}

/// What only a store on a database server has: connections.
class PostgresStoreTest : public StoreTest {};

// A pooled connection whose backend ends (the database restarted, pg_terminate_backend) is
// made anew: the calls after it work, and while no connection can be made they say so.
TEST_P(PostgresStoreTest, ABrokenDatabaseConnectionIsOpenedAgain) {
    auto a = Player("Ann");
    Score(a, 30);
    PostgresAdmin admin;
    admin.EndSessions(database_);
    // The connection the store had is gone, yet the call must return the right answer and not
    // throw. The next line asks the same of a write.
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).best, 30);
    EXPECT_EQ(Score(a, 40), SubmitResult::Stored);
    // Every connection of the pool, at once.
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    admin.EndSessions(database_);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (store_->StandingOf(a, Board::AllTime, 0).best == 40) ++answered;
        });
    for (auto& t : threads)
        t.join();
    // Six threads with five reads each make 30, and a read counts only if it returned the current
    // best of 40.
    EXPECT_EQ(answered, 30);

    // No connection can be made: every call says the database is away, and nothing is lost.
    admin.Run("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS false");
    admin.EndSessions(database_);
    EXPECT_THROW(store_->StandingOf(a, Board::AllTime, 0), StoreUnavailable);
    EXPECT_THROW(Score(a, 90), StoreUnavailable);
    admin.Run("ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true");
    // The best is still 40, so the 90 whose call threw was not stored.
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).best, 40);
    EXPECT_EQ(store_->PlayerCount(), 1);
}

// A connection that breaks under a call, while it waits on a lock: the server rolls the
// transaction back, and the call runs once more on a new connection, counting once.
TEST_P(PostgresStoreTest, ACallWhoseConnectionBreaksUnderItRunsOnceMore) {
    auto a = Player("Ann");
    // The locker connects to the test's own database, because the table it locks is there. Its
    // session must outlast the one that gets ended.
    PostgresAdmin admin, locker(conninfo_.c_str());
    // LOCK TABLE holds until its transaction ends, so it needs this BEGIN. EXCLUSIVE mode lets
    // plain reads through but makes writers wait, which stops the submission when it records its
    // ticket.
    locker.Run("BEGIN");
    locker.Run("LOCK TABLE used_tickets IN EXCLUSIVE MODE");
    // Starts as a value the test does not expect, so Stored can only have come from the call.
    SubmitResult result = SubmitResult::NoPlayer;
    std::thread submit([&] { result = store_->Submit({"late", a, false, 5, 70, 1}); });
    auto waiting = "wait_event_type = 'Lock'";
    // Polls until the server shows a session of this database waiting on a lock, for about 5
    // seconds at most (500 times 10 ms). Ending sessions sooner could miss the call before it is
    // under way.
    for (int i = 0; i < 500 && admin.Run("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '" +
                                         database_ + "' AND " + waiting) == "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The same condition limits this to the waiting session, so the locker stays connected and
    // keeps its lock.
    admin.EndSessions(database_, waiting);
    // The lock is released after the connection was broken, not before: otherwise the first
    // attempt could finish and nothing would be retried. The second attempt needs the lock gone to
    // go through.
    locker.Run("COMMIT");
    submit.join();
    EXPECT_EQ(result, SubmitResult::Stored);
    EXPECT_EQ(store_->StandingOf(a, Board::AllTime, 0).best, 70);
    // The ticket is recorded as used, so the retried call stored the round and sending it again is
    // refused.
    EXPECT_EQ(store_->Submit({"late", a, false, 5, 70, 2}), SubmitResult::TicketUsed);
}

// These values reach SetUp through GetParam(). The second suite inherits the fixture but not its
// tests, so the common tests do not run twice on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values("sqlite", "postgresql"));
INSTANTIATE_TEST_SUITE_P(Engines, PostgresStoreTest, ::testing::Values("postgresql"));

TEST(OpenStore, ABadDatabaseIsAClearError) {
    struct Case {
        std::string spec, says;
    };
    // One case per way to fail: an unknown scheme, a file in a folder that does not exist, and a
    // PostgreSQL host that starts with a slash, which libpq takes as a socket folder, so no
    // network is needed.
    const Case cases[] = {
        {"mysql://x", "sqlite:PATH or postgresql://"},
        {"sqlite:/nonexistent/folder/x.sqlite", "cannot open the database"},
        {"postgresql:///x?host=/nonexistent", "cannot connect to PostgreSQL"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A failure comes back as an empty result with the reason in error, not as an exception.
        EXPECT_FALSE(OpenStore(c.spec, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << c.spec << ": " << error;
    }
}

} // namespace
} // namespace td::test
