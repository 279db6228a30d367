#include "app/server/Store.h"

#ifndef TILEDRIFT_POSTGRESQL

namespace td::server {

std::unique_ptr<Store> OpenPostgresStore(const std::string&, std::string& error) {
    error = "this server is built without PostgreSQL (libpq)";
    return nullptr;
}

} // namespace td::server

#else

#include <libpq-fe.h>

#include <map>
#include <mutex>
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

class PostgresStore : public Store {
public:
    ~PostgresStore() override {
        if (db_) PQfinish(db_);
    }

    bool Open(const std::string& uri, std::string& error) {
        db_ = PQconnectdb(uri.c_str());
        if (PQstatus(db_) != CONNECTION_OK) {
            // The message names host and user, never the password.
            error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(db_);
            return false;
        }
        try {
            Migrate();
        } catch (const StoreError& e) {
            error = std::string("PostgreSQL: ") + e.what();
            return false;
        }
        return true;
    }

    std::int64_t AddPlayer(const std::string& tokenHash, const std::string& name,
                           std::int64_t at) override {
        std::lock_guard lock(mutex_);
        Result r = Run("INSERT INTO players(token_hash, name, created) VALUES($1, $2, $3) "
                       "RETURNING id",
                       {tokenHash, name, std::to_string(at)});
        return r.Int(0, 0);
    }

    std::optional<PlayerRecord> FindPlayer(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Result r = Run("SELECT token_hash, name FROM players WHERE id = $1", {std::to_string(id)});
        if (r.Rows() == 0) return std::nullopt;
        return PlayerRecord{id, r.Text(0, 0), r.Text(0, 1)};
    }

    bool Rename(std::int64_t id, const std::string& name) override {
        std::lock_guard lock(mutex_);
        Result r = Run("UPDATE players SET name = $1 WHERE id = $2", {name, std::to_string(id)});
        return std::string(PQcmdTuples(r.r)) == "1";
    }

    bool DeletePlayer(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Transaction t(*this);
        std::string player = std::to_string(id);
        Result bests = Run("SELECT board, day, score FROM bests WHERE player = $1", {player});
        for (int i = 0; i < bests.Rows(); ++i)
            Count(bests.Text(i, 0), bests.Text(i, 1), bests.Text(i, 2), -1);
        Run("DELETE FROM bests WHERE player = $1", {player});
        Run("DELETE FROM scores WHERE player = $1", {player});
        Run("DELETE FROM used_tickets WHERE player = $1", {player});
        Result gone = Run("DELETE FROM players WHERE id = $1", {player});
        bool deleted = std::string(PQcmdTuples(gone.r)) == "1";
        t.Commit();
        return deleted;
    }

    SubmitResult Submit(const Submission& sub) override {
        std::lock_guard lock(mutex_);
        Transaction t(*this);
        std::string player = std::to_string(sub.player), at = std::to_string(sub.at);
        if (Run("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", {player}).Rows() == 0)
            return SubmitResult::NoPlayer;
        Result used = Run("INSERT INTO used_tickets(ticket, player, used) VALUES($1, $2, $3) "
                          "ON CONFLICT(ticket) DO NOTHING",
                          {sub.ticketId, player, at});
        if (std::string(PQcmdTuples(used.r)) != "1") return SubmitResult::TicketUsed;
        std::string day = std::to_string(sub.day), score = std::to_string(sub.score);
        Board first = sub.daily ? Board::Daily : Board::AllTime;
        Run("INSERT INTO scores(player, board, day, score, ticket, at) "
            "VALUES($1, $2, $3, $4, $5, $6)",
            {player, std::to_string(int(first)), day, score, sub.ticketId, at});
        if (sub.daily) {
            Best(Board::Daily, day, player, score, at, sub.score);
        } else {
            Best(Board::AllTime, "0", player, score, at, sub.score);
            Best(Board::Today, day, player, score, at, sub.score);
        }
        t.Commit();
        return SubmitResult::Stored;
    }

    std::vector<TableRow> Top(Board board, std::int64_t day, int count) override {
        std::lock_guard lock(mutex_);
        Result r = Run("SELECT b.player, p.name, b.score FROM bests b JOIN players p "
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
    }

    Standing StandingOf(std::int64_t player, Board board, std::int64_t day) override {
        std::lock_guard lock(mutex_);
        std::string b = std::to_string(int(board)), d = std::to_string(day);
        Result best = Run("SELECT score FROM bests WHERE board = $1 AND day = $2 AND player = $3",
                          {b, d, std::to_string(player)});
        if (best.Rows() == 0) return {};
        Standing standing{true, 1, std::int32_t(best.Int(0, 0))};
        Result above = Run("SELECT COALESCE(SUM(players), 0) FROM score_counts "
                           "WHERE board = $1 AND day = $2 AND score > $3",
                           {b, d, best.Text(0, 0)});
        standing.rank += above.Int(0, 0);
        return standing;
    }

    std::int64_t PlayerCount() override {
        std::lock_guard lock(mutex_);
        return Run("SELECT COUNT(*) FROM players", {}).Int(0, 0);
    }

    int SchemaVersion() override {
        std::lock_guard lock(mutex_);
        return Version();
    }

private:
    struct Transaction {
        explicit Transaction(PostgresStore& store) : store_(store) { store_.Exec("BEGIN"); }
        void Commit() {
            store_.Exec("COMMIT");
            done_ = true;
        }
        ~Transaction() {
            if (!done_) PQclear(PQexec(store_.db_, "ROLLBACK"));
        }
        PostgresStore& store_;
        bool done_ = false;
    };

    void Best(Board board, const std::string& day, const std::string& player,
              const std::string& score, const std::string& at, std::int32_t value) {
        std::string b = std::to_string(int(board));
        Result old = Run("SELECT score FROM bests WHERE board = $1 AND day = $2 AND player = $3",
                         {b, day, player});
        if (old.Rows() > 0) {
            if (value <= old.Int(0, 0)) return;
            Run("UPDATE bests SET score = $1, at = $2 WHERE board = $3 AND day = $4 AND player = "
                "$5",
                {score, at, b, day, player});
            Count(b, day, old.Text(0, 0), -1);
        } else {
            Run("INSERT INTO bests(board, day, player, score, at) VALUES($1, $2, $3, $4, $5)",
                {b, day, player, score, at});
        }
        Count(b, day, score, +1);
    }

    void Count(const std::string& board, const std::string& day, const std::string& score,
               int change) {
        Run("INSERT INTO score_counts(board, day, score, players) VALUES($1, $2, $3, $4) "
            "ON CONFLICT(board, day, score) DO UPDATE SET players = score_counts.players + "
            "excluded.players",
            {board, day, score, std::to_string(change)});
        if (change < 0)
            Run("DELETE FROM score_counts WHERE board = $1 AND day = $2 AND score = $3 "
                "AND players <= 0",
                {board, day, score});
    }

    int Version() {
        return int(Run("SELECT COALESCE(MAX(version), 0) FROM schema_version", {}).Int(0, 0));
    }

    void Migrate() {
        Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        Transaction t(*this);
        // One server migrates at a time; the others wait here and then find nothing to do.
        Exec("LOCK TABLE schema_version IN EXCLUSIVE MODE");
        int have = Version();
        int known = int(std::size(kMigrations));
        if (have > known)
            throw StoreError("its schema is version " + std::to_string(have) +
                             ", newer than this server's " + std::to_string(known));
        for (int v = have; v < known; ++v) {
            Exec(kMigrations[v]);
            Run("INSERT INTO schema_version(version) VALUES($1)", {std::to_string(v + 1)});
        }
        t.Commit();
    }

    void Exec(const char* sql) {
        PGresult* r = PQexec(db_, sql);
        ExecStatusType status = PQresultStatus(r);
        std::string message = PQresultErrorMessage(r);
        PQclear(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw StoreError(message);
    }

    Result Run(const char* sql, const std::vector<std::string>& args) {
        auto it = names_.find(sql);
        if (it == names_.end()) {
            std::string name = "s" + std::to_string(names_.size());
            Result prepared{PQprepare(db_, name.c_str(), sql, int(args.size()), nullptr)};
            if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK)
                throw StoreError(PQresultErrorMessage(prepared.r));
            it = names_.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        for (const auto& a : args)
            values.push_back(a.c_str());
        Result r{PQexecPrepared(db_, it->second.c_str(), int(values.size()), values.data(), nullptr,
                                nullptr, 0)};
        ExecStatusType status = PQresultStatus(r.r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError(PQresultErrorMessage(r.r));
        return r;
    }

    PGconn* db_ = nullptr;
    std::mutex mutex_;
    std::map<const char*, std::string> names_;
};

} // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, std::string& error) {
    auto store = std::make_unique<PostgresStore>();
    if (!store->Open(uri, error)) return nullptr;
    return store;
}

} // namespace td::server

#endif
