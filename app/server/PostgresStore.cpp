#include "app/server/Store.h"

#ifndef TILEDRIFT_POSTGRESQL

namespace td::server {

std::unique_ptr<Store> OpenPostgresStore(const std::string&, std::string& error, int) {
    error = "this server is built without PostgreSQL (libpq)";
    return nullptr;
}

} // namespace td::server

#else

#include <libpq-fe.h>

#include <algorithm>
#include <compare>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace td::server {

namespace {

// The same schema as SQLite's, in PostgreSQL's words; the versions match.
const char* const kMigrations[] = {
    R"(CREATE TABLE players(id BIGSERIAL PRIMARY KEY, token_hash TEXT NOT NULL, name TEXT NOT NULL,
                            created BIGINT NOT NULL);
       CREATE TABLE used_tickets(ticket TEXT PRIMARY KEY, player BIGINT NOT NULL,
                                 used BIGINT NOT NULL);
       CREATE TABLE scores(id BIGSERIAL PRIMARY KEY, player BIGINT NOT NULL, board INTEGER NOT NULL,
                           day BIGINT NOT NULL, score INTEGER NOT NULL, ticket TEXT NOT NULL,
                           at BIGINT NOT NULL);
       CREATE INDEX scores_player ON scores(player);
       CREATE TABLE bests(board INTEGER NOT NULL, day BIGINT NOT NULL, player BIGINT NOT NULL,
                          score INTEGER NOT NULL, at BIGINT NOT NULL,
                          PRIMARY KEY(board, day, player));
       CREATE INDEX bests_table ON bests(board, day, score DESC, at, player);
       CREATE INDEX bests_player ON bests(player);
       CREATE TABLE score_counts(board INTEGER NOT NULL, day BIGINT NOT NULL,
                                 score INTEGER NOT NULL, players BIGINT NOT NULL,
                                 PRIMARY KEY(board, day, score));)",
    // A rank sums the counts above a score from the index alone where it can.
    "CREATE INDEX score_counts_sum ON score_counts(board, day, score) INCLUDE (players)",
    // The counts summed per block of 64 scores too, so that a rank adds the blocks above its
    // own and the scores above it in its block: a few dozen rows whatever the spread. And a
    // submission's work as one call, so that it costs the server one round trip, not one per
    // statement. A submission locks its player first, then the counts it changes in their
    // key's order, then the blocks in theirs, as a deletion does: two never wait in a circle.
    R"(CREATE TABLE score_blocks(board INTEGER NOT NULL, day BIGINT NOT NULL,
                                block INTEGER NOT NULL, players BIGINT NOT NULL,
                                PRIMARY KEY(board, day, block));
       INSERT INTO score_blocks SELECT board, day, score >> 6, SUM(players) FROM score_counts
                                GROUP BY board, day, score >> 6;
       -- In PL/pgSQL, whose plans a session keeps: a SQL function with subqueries is not
       -- inlined and would be planned again for every statement that calls it.
       CREATE FUNCTION td_rank(b INTEGER, d BIGINT, s INTEGER) RETURNS BIGINT
       LANGUAGE plpgsql STABLE AS $$
       BEGIN
         RETURN 1 + (SELECT COALESCE(SUM(players), 0) FROM score_blocks
                     WHERE board = b AND day = d AND block > (s >> 6))
                  + (SELECT COALESCE(SUM(players), 0) FROM score_counts
                     WHERE board = b AND day = d AND score > s AND score < (((s >> 6) + 1) << 6));
       END $$;
       CREATE FUNCTION td_count(b INTEGER, d BIGINT, s INTEGER, n BIGINT, blocks BOOLEAN)
       RETURNS VOID LANGUAGE plpgsql AS $$
       BEGIN
         IF blocks THEN
           INSERT INTO score_blocks(board, day, block, players) VALUES(b, d, s >> 6, n)
             ON CONFLICT(board, day, block)
             DO UPDATE SET players = score_blocks.players + excluded.players;
           IF n < 0 THEN
             DELETE FROM score_blocks WHERE board = b AND day = d AND block = s >> 6
                                        AND players <= 0;
           END IF;
         ELSE
           INSERT INTO score_counts(board, day, score, players) VALUES(b, d, s, n)
             ON CONFLICT(board, day, score)
             DO UPDATE SET players = score_counts.players + excluded.players;
           IF n < 0 THEN
             DELETE FROM score_counts WHERE board = b AND day = d AND score = s AND players <= 0;
           END IF;
         END IF;
       END $$;
       CREATE FUNCTION td_submit(ticket_id TEXT, player_id BIGINT, daily BOOLEAN, round_day BIGINT,
                                 round_score INTEGER, round_at BIGINT,
                                 OUT result INTEGER, OUT first_rank BIGINT,
                                 OUT first_best INTEGER, OUT second_rank BIGINT,
                                 OUT second_best INTEGER)
       LANGUAGE plpgsql AS $$
       DECLARE
         boards INTEGER[] := CASE WHEN daily THEN ARRAY[2] ELSE ARRAY[0, 1] END;
         days BIGINT[] := CASE WHEN daily THEN ARRAY[round_day] ELSE ARRAY[0, round_day] END;
         changed BOOLEAN[] := ARRAY[false, false];
         olds INTEGER[] := ARRAY[NULL, NULL]::INTEGER[];
         old INTEGER;
       BEGIN
         PERFORM 1 FROM players WHERE id = player_id FOR UPDATE;
         IF NOT FOUND THEN result := 2; RETURN; END IF;
         INSERT INTO used_tickets(ticket, player, used) VALUES(ticket_id, player_id, round_at)
           ON CONFLICT(ticket) DO NOTHING;
         IF NOT FOUND THEN result := 1; RETURN; END IF;
         INSERT INTO scores(player, board, day, score, ticket, at)
           VALUES(player_id, boards[1], round_day, round_score, ticket_id, round_at);
         FOR i IN 1 .. array_length(boards, 1) LOOP
           SELECT score INTO old FROM bests
             WHERE board = boards[i] AND day = days[i] AND player = player_id;
           IF NOT FOUND THEN
             INSERT INTO bests(board, day, player, score, at)
               VALUES(boards[i], days[i], player_id, round_score, round_at);
             changed[i] := true;
           ELSIF round_score > old THEN
             UPDATE bests SET score = round_score, at = round_at
               WHERE board = boards[i] AND day = days[i] AND player = player_id;
             changed[i] := true;
             olds[i] := old;
           END IF;
         END LOOP;
         -- The counts, then the blocks: each in the key's order, since boards rise and an old
         -- best is below the new one. A best that stays in its block leaves the block alone.
         FOR pass IN 0 .. 1 LOOP
           FOR i IN 1 .. array_length(boards, 1) LOOP
             CONTINUE WHEN NOT changed[i] OR
               (pass = 1 AND olds[i] IS NOT NULL AND olds[i] >> 6 = round_score >> 6);
             IF olds[i] IS NOT NULL THEN
               PERFORM td_count(boards[i], days[i], olds[i], -1, pass = 1);
             END IF;
             PERFORM td_count(boards[i], days[i], round_score, 1, pass = 1);
           END LOOP;
         END LOOP;
         result := 0;
         SELECT score, td_rank(board, day, score) INTO first_best, first_rank FROM bests
           WHERE board = boards[1] AND day = days[1] AND player = player_id;
         IF NOT daily THEN
           SELECT score, td_rank(board, day, score) INTO second_best, second_rank FROM bests
             WHERE board = boards[2] AND day = days[2] AND player = player_id;
         END IF;
       END $$;)",
};

struct Result {
    explicit Result(PGresult* result) : r(result) {}
    Result(Result&& other) noexcept : r(other.r) { other.r = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(r); }
    PGresult* r;
    int Rows() const { return PQntuples(r); }
    std::string Text(int row, int column) const { return PQgetvalue(r, row, column); }
    std::int64_t Int(int row, int column) const { return std::stoll(PQgetvalue(r, row, column)); }
};

/// The connection broke under a statement: the server has rolled back whatever transaction
/// was open on it, so the call may run again on a connection made anew.
struct ConnectionLost : StoreUnavailable {
    using StoreUnavailable::StoreUnavailable;
};

/// libpq's message on one line. It names host, socket and user, never the password.
std::string OneLine(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    for (char& c : message)
        if (c == '\n' || c == '\t') c = ' ';
    return message;
}

/// One connection and the statements prepared on it. Used by one thread at a time.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db_) PQfinish(db_);
    }

    bool Open(const std::string& uri, std::string& error) {
        db_ = PQconnectdb(uri.c_str());
        // The server's notices (a backend's last words among them) on our log's one line each.
        PQsetNoticeProcessor(
            db_,
            [](void*, const char* message) {
                std::fprintf(stderr, "PostgreSQL says: %s\n", OneLine(message).c_str());
            },
            nullptr);
        if (PQstatus(db_) != CONNECTION_OK) {
            error = "cannot connect to PostgreSQL: " + OneLine(PQerrorMessage(db_));
            return false;
        }
        return true;
    }

    /// Whether the connection still stands. A backend that was ended (the database restarted,
    /// pg_terminate_backend) has closed its end; reading what waits shows that without a round
    /// trip.
    bool Healthy() {
        // Twice: the backend's last words come first, its end of the stream after them.
        for (int i = 0; i < 2 && PQstatus(db_) == CONNECTION_OK; ++i)
            PQconsumeInput(db_);
        return PQstatus(db_) == CONNECTION_OK;
    }

    /// Connects again with the same settings; the statements prepared on the old session are
    /// gone with it and are prepared again on first use.
    bool Reopen(std::string& error) {
        names_.clear();
        PQreset(db_);
        if (PQstatus(db_) == CONNECTION_OK) return true;
        error = OneLine(PQerrorMessage(db_));
        return false;
    }

    PGconn* Db() const { return db_; }

    void Exec(const char* sql) {
        Result r{PQexec(db_, sql)};
        ExecStatusType status = PQresultStatus(r.r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(PQresultErrorMessage(r.r));
    }

    Result Run(const char* sql, const std::vector<std::string>& args) {
        auto it = names_.find(sql);
        if (it == names_.end()) {
            std::string name = "s" + std::to_string(names_.size());
            Result prepared{PQprepare(db_, name.c_str(), sql, int(args.size()), nullptr)};
            if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK)
                Fail(PQresultErrorMessage(prepared.r));
            it = names_.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        for (const auto& a : args)
            values.push_back(a.c_str());
        Result r{PQexecPrepared(db_, it->second.c_str(), int(values.size()), values.data(), nullptr,
                                nullptr, 0)};
        ExecStatusType status = PQresultStatus(r.r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(PQresultErrorMessage(r.r));
        return r;
    }

private:
    [[noreturn]] void Fail(const char* message) {
        std::string text = OneLine(*message ? message : PQerrorMessage(db_));
        if (PQstatus(db_) == CONNECTION_BAD) throw ConnectionLost(text);
        throw StoreError(text);
    }

    PGconn* db_ = nullptr;
    std::map<const char*, std::string> names_;
};

struct Transaction {
    explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN"); }
    void Commit() {
        try {
            c_.Exec("COMMIT");
        } catch (const ConnectionLost& e) {
            // Sent or not, committed or not: no one can say, so the call is not run again.
            throw StoreUnavailable(std::string("the connection broke while committing: ") +
                                   e.what());
        }
        done_ = true;
    }
    ~Transaction() {
        if (!done_) PQclear(PQexec(c_.Db(), "ROLLBACK"));
    }
    Connection& c_;
    bool done_ = false;
};

/// A change to the count of players at one score of one table.
struct CountChange {
    std::int64_t board, day, score, change;
    auto operator<=>(const CountChange&) const = default;
};

/// A pool of connections: each call takes one for as long as it runs, so calls run side by
/// side and their commits share the log's flushes.
class PostgresStore : public Store {
public:
    bool Open(const std::string& uri, int connections, std::string& error) {
        for (int i = 0; i < connections; ++i) {
            auto c = std::make_unique<Connection>();
            if (!c->Open(uri, error)) return false;
            if (i == 0) {
                try {
                    Migrate(*c);
                } catch (const StoreError& e) {
                    error = std::string("PostgreSQL: ") + e.what();
                    return false;
                }
            }
            idle_.push_back(c.get());
            connections_.push_back(std::move(c));
        }
        return true;
    }

    std::int64_t AddPlayer(const std::string& tokenHash, const std::string& name,
                           std::int64_t at) override {
        // In a transaction, so that a connection lost before its commit adds no player that a
        // second try would add again.
        return Call([&](Connection& c) {
            Transaction t(c);
            Result r = c.Run("INSERT INTO players(token_hash, name, created) VALUES($1, $2, $3) "
                             "RETURNING id",
                             {tokenHash, name, std::to_string(at)});
            std::int64_t id = r.Int(0, 0);
            t.Commit();
            return id;
        });
    }

    std::optional<PlayerRecord> FindPlayer(std::int64_t id) override {
        return Call([&](Connection& c) -> std::optional<PlayerRecord> {
            Result r =
                c.Run("SELECT token_hash, name FROM players WHERE id = $1", {std::to_string(id)});
            if (r.Rows() == 0) return std::nullopt;
            return PlayerRecord{id, r.Text(0, 0), r.Text(0, 1)};
        });
    }

    bool Rename(std::int64_t id, const std::string& name) override {
        return Call([&](Connection& c) {
            Result r =
                c.Run("UPDATE players SET name = $1 WHERE id = $2", {name, std::to_string(id)});
            return std::string(PQcmdTuples(r.r)) == "1";
        });
    }

    bool DeletePlayer(std::int64_t id) override {
        return Call([&](Connection& c) {
            Transaction t(c);
            std::string player = std::to_string(id);
            c.Run("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", {player});
            Result bests = c.Run("SELECT board, day, score FROM bests WHERE player = $1", {player});
            std::vector<CountChange> changes;
            for (int i = 0; i < bests.Rows(); ++i)
                changes.push_back({bests.Int(i, 0), bests.Int(i, 1), bests.Int(i, 2), -1});
            Apply(c, changes);
            c.Run("DELETE FROM bests WHERE player = $1", {player});
            c.Run("DELETE FROM scores WHERE player = $1", {player});
            c.Run("DELETE FROM used_tickets WHERE player = $1", {player});
            Result gone = c.Run("DELETE FROM players WHERE id = $1", {player});
            bool deleted = std::string(PQcmdTuples(gone.r)) == "1";
            t.Commit();
            return deleted;
        });
    }

    SubmitResult Submit(const Submission& sub, Places* places) override {
        return Call([&](Connection& c) {
            Transaction t(c);
            Result r =
                c.Run("SELECT * FROM td_submit($1, $2, $3, $4, $5, $6)",
                      {sub.ticketId, std::to_string(sub.player), sub.daily ? "t" : "f",
                       std::to_string(sub.day), std::to_string(sub.score), std::to_string(sub.at)});
            auto result = r.Int(0, 0);
            if (result == 2) return SubmitResult::NoPlayer;
            if (result == 1) return SubmitResult::TicketUsed;
            t.Commit();
            if (places) {
                auto place = [&](int column) {
                    if (PQgetisnull(r.r, 0, column)) return Standing{};
                    return Standing{true, r.Int(0, column), std::int32_t(r.Int(0, column + 1))};
                };
                *places = {place(1), place(3)};
            }
            return SubmitResult::Stored;
        });
    }

    std::vector<TableRow> Top(Board board, std::int64_t day, int count) override {
        return Call([&](Connection& c) {
            Result r =
                c.Run("SELECT b.player, p.name, b.score FROM bests b JOIN players p "
                      "ON p.id = b.player WHERE b.board = $1 AND b.day = $2 "
                      "ORDER BY b.score DESC, b.at, b.player LIMIT $3",
                      {std::to_string(int(board)), std::to_string(day), std::to_string(count)});
            std::vector<TableRow> rows;
            for (int i = 0; i < r.Rows(); ++i) {
                TableRow row{0, r.Int(i, 0), r.Text(i, 1), std::int32_t(r.Int(i, 2))};
                row.rank = rows.empty() || rows.back().score != row.score
                               ? std::int64_t(rows.size()) + 1
                               : rows.back().rank;
                rows.push_back(std::move(row));
            }
            return rows;
        });
    }

    Standing StandingOf(std::int64_t player, Board board, std::int64_t day) override {
        return Call([&](Connection& c) {
            // The best and the counts above it in one statement: one snapshot, one round trip.
            Result r =
                c.Run("SELECT score, td_rank(board, day, score) FROM bests "
                      "WHERE board = $1 AND day = $2 AND player = $3",
                      {std::to_string(int(board)), std::to_string(day), std::to_string(player)});
            if (r.Rows() == 0) return Standing{};
            return Standing{true, r.Int(0, 1), std::int32_t(r.Int(0, 0))};
        });
    }

    std::int64_t PlayerCount() override {
        return Call(
            [](Connection& c) { return c.Run("SELECT COUNT(*) FROM players", {}).Int(0, 0); });
    }

    int SchemaVersion() override {
        return Call([](Connection& c) { return Version(c); });
    }

private:
    /// A connection of the pool for as long as it lives.
    class Lease {
    public:
        explicit Lease(PostgresStore& store) : store_(store) {
            std::unique_lock lock(store_.mutex_);
            store_.returned_.wait(lock, [&] { return !store_.idle_.empty(); });
            c_ = store_.idle_.back();
            store_.idle_.pop_back();
        }
        ~Lease() {
            {
                std::lock_guard lock(store_.mutex_);
                store_.idle_.push_back(c_);
            }
            store_.returned_.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() const { return c_; }
        Connection& operator*() const { return *c_; }

    private:
        PostgresStore& store_;
        Connection* c_ = nullptr;
    };

    /// Runs call on a connection of the pool. A connection found broken is made anew first;
    /// one that breaks under the call has had its transaction rolled back by the server, so
    /// the call runs once more on a new one. StoreUnavailable when that cannot be.
    template <class F> std::invoke_result_t<const F&, Connection&> Call(const F& call) {
        Lease c(*this);
        for (int attempt = 0;; ++attempt) {
            if (!c->Healthy()) {
                std::fprintf(stderr,
                             "PostgreSQL: a connection of the pool is broken; opening it again\n");
                std::string error;
                if (!c->Reopen(error)) {
                    std::fprintf(stderr, "PostgreSQL: cannot connect again: %s\n", error.c_str());
                    throw StoreUnavailable("the database cannot be reached: " + error);
                }
            }
            try {
                return call(*c);
            } catch (const ConnectionLost& e) {
                std::fprintf(stderr, "PostgreSQL: a connection broke under a call (%s)%s\n",
                             e.what(), attempt == 0 ? "; trying it once more" : "");
                if (attempt > 0) throw;
            }
        }
    }

    /// The counts in one order for every transaction, then the blocks in theirs (as
    /// td_submit does), so two that change the same two rows cannot each hold one and wait for
    /// the other.
    static void Apply(Connection& c, std::vector<CountChange> changes) {
        std::sort(changes.begin(), changes.end());
        std::vector<CountChange> blocks;
        for (const CountChange& n : changes) {
            CountChange block{n.board, n.day, n.score >> 6, n.change};
            if (!blocks.empty() && blocks.back().board == block.board &&
                blocks.back().day == block.day && blocks.back().score == block.score)
                blocks.back().change += block.change;
            else
                blocks.push_back(block);
        }
        for (bool inBlocks : {false, true})
            for (const CountChange& n : inBlocks ? blocks : changes) {
                if (n.change == 0) continue;
                // A block's count goes by any of its scores: its first.
                std::int64_t score = inBlocks ? n.score << 6 : n.score;
                c.Run("SELECT td_count($1, $2, $3, $4, $5)",
                      {std::to_string(n.board), std::to_string(n.day), std::to_string(score),
                       std::to_string(n.change), inBlocks ? "t" : "f"});
            }
    }

    static int Version(Connection& c) {
        return int(c.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version", {}).Int(0, 0));
    }

    static void Migrate(Connection& c) {
        c.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        Transaction t(c);
        // One server migrates at a time; the others wait here and then find nothing to do.
        c.Exec("LOCK TABLE schema_version IN EXCLUSIVE MODE");
        int have = Version(c);
        int known = int(std::size(kMigrations));
        if (have > known)
            throw StoreError("its schema is version " + std::to_string(have) +
                             ", newer than this server's " + std::to_string(known));
        for (int v = have; v < known; ++v) {
            c.Exec(kMigrations[v]);
            c.Run("INSERT INTO schema_version(version) VALUES($1)", {std::to_string(v + 1)});
        }
        t.Commit();
    }

    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> idle_;
    std::mutex mutex_;
    std::condition_variable returned_;
};

} // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, std::string& error,
                                         int connections) {
    auto store = std::make_unique<PostgresStore>();
    if (!store->Open(uri, std::max(1, connections), error)) return nullptr;
    return store;
}

} // namespace td::server

#endif
