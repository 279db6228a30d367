#include "app/server/Store.h"

#include <sqlite3.h>

#include <array>
#include <map>
#include <mutex>

namespace td::server {

const char* ToString(Board board) {
    switch (board) {
    case Board::AllTime:
        return "alltime";
    case Board::Today:
        return "today";
    case Board::Daily:
        return "daily";
    }
    return "alltime";
}

std::optional<Board> BoardNamed(const std::string& name) {
    for (Board b : {Board::AllTime, Board::Today, Board::Daily})
        if (name == ToString(b)) return b;
    return std::nullopt;
}

std::unique_ptr<Store> OpenStore(const std::string& spec, std::string& error) {
    if (spec.rfind("sqlite:", 0) == 0) return OpenSqliteStore(spec.substr(7), error);
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        return OpenPostgresStore(spec, error);
    error = "a database is sqlite:PATH or postgresql://..., not \"" + spec.substr(0, 60) + "\"";
    return nullptr;
}

namespace {

// Each migration takes the schema one version up; a store applies those it lacks, in order.
const char* const kMigrations[] = {
    R"(CREATE TABLE players(id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL, name TEXT NOT NULL,
                            created INTEGER NOT NULL);
       CREATE TABLE used_tickets(ticket TEXT PRIMARY KEY, player INTEGER NOT NULL,
                                 used INTEGER NOT NULL);
       CREATE TABLE scores(id INTEGER PRIMARY KEY, player INTEGER NOT NULL, board INTEGER NOT NULL,
                           day INTEGER NOT NULL, score INTEGER NOT NULL, ticket TEXT NOT NULL,
                           at INTEGER NOT NULL);
       CREATE INDEX scores_player ON scores(player);
       CREATE TABLE bests(board INTEGER NOT NULL, day INTEGER NOT NULL, player INTEGER NOT NULL,
                          score INTEGER NOT NULL, at INTEGER NOT NULL,
                          PRIMARY KEY(board, day, player));
       CREATE INDEX bests_table ON bests(board, day, score DESC, at, player);
       CREATE INDEX bests_player ON bests(player);
       CREATE TABLE score_counts(board INTEGER NOT NULL, day INTEGER NOT NULL,
                                 score INTEGER NOT NULL, players INTEGER NOT NULL,
                                 PRIMARY KEY(board, day, score));)",
};

/// Resets a statement when it goes out of scope: one left on a row would hold its read
/// snapshot open and keep the log from being checkpointed.
struct Finished {
    sqlite3_stmt* s;
    ~Finished() { sqlite3_reset(s); }
};

class SqliteStore : public Store {
public:
    ~SqliteStore() override {
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        if (db_) sqlite3_close(db_);
    }

    bool Open(const std::string& path, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            error = "cannot open the database " + path + ": " +
                    (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(db_, 5000);
        try {
            // WAL: readers never wait on the writer. NORMAL: a commit survives the process
            // being killed (the log is in the file system at once); only the machine losing
            // power can take the last commits.
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
            Exec("PRAGMA foreign_keys=ON");
            Migrate();
        } catch (const StoreError& e) {
            error = "the database " + path + ": " + e.what();
            return false;
        }
        return true;
    }

    std::int64_t AddPlayer(const std::string& tokenHash, const std::string& name,
                           std::int64_t at) override {
        std::lock_guard lock(mutex_);
        Run("INSERT INTO players(token_hash, name, created) VALUES(?, ?, ?)", tokenHash, name, at);
        return sqlite3_last_insert_rowid(db_);
    }

    std::optional<PlayerRecord> FindPlayer(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = Bound("SELECT token_hash, name FROM players WHERE id = ?", id);
        Finished done_s{s};
        if (Step(s) != SQLITE_ROW) return std::nullopt;
        return PlayerRecord{id, Text(s, 0), Text(s, 1)};
    }

    bool Rename(std::int64_t id, const std::string& name) override {
        std::lock_guard lock(mutex_);
        Run("UPDATE players SET name = ? WHERE id = ?", name, id);
        return sqlite3_changes(db_) == 1;
    }

    bool DeletePlayer(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Transaction t(*this);
        std::vector<std::array<std::int64_t, 3>> bests;
        sqlite3_stmt* s = Bound("SELECT board, day, score FROM bests WHERE player = ?", id);
        Finished done_s{s};
        while (Step(s) == SQLITE_ROW)
            bests.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                             sqlite3_column_int64(s, 2)});
        for (auto& [board, day, score] : bests)
            Count(board, day, score, -1);
        Run("DELETE FROM bests WHERE player = ?", id);
        Run("DELETE FROM scores WHERE player = ?", id);
        Run("DELETE FROM used_tickets WHERE player = ?", id);
        Run("DELETE FROM players WHERE id = ?", id);
        bool deleted = sqlite3_changes(db_) == 1;
        t.Commit();
        return deleted;
    }

    SubmitResult Submit(const Submission& sub) override {
        std::lock_guard lock(mutex_);
        Transaction t(*this);
        sqlite3_stmt* known = Bound("SELECT 1 FROM players WHERE id = ?", sub.player);
        Finished doneKnown{known};
        if (Step(known) != SQLITE_ROW) return SubmitResult::NoPlayer;
        sqlite3_stmt* used = Bound("INSERT INTO used_tickets(ticket, player, used) VALUES(?, ?, ?) "
                                   "ON CONFLICT(ticket) DO NOTHING",
                                   sub.ticketId, sub.player, sub.at);
        Step(used);
        sqlite3_reset(used);
        if (sqlite3_changes(db_) != 1) return SubmitResult::TicketUsed;
        Board first = sub.daily ? Board::Daily : Board::AllTime;
        Run("INSERT INTO scores(player, board, day, score, ticket, at) VALUES(?, ?, ?, ?, ?, ?)",
            sub.player, std::int64_t(first), sub.day, std::int64_t(sub.score), sub.ticketId,
            sub.at);
        if (sub.daily) {
            Best(Board::Daily, sub.day, sub);
        } else {
            Best(Board::AllTime, 0, sub);
            Best(Board::Today, sub.day, sub);
        }
        t.Commit();
        return SubmitResult::Stored;
    }

    std::vector<TableRow> Top(Board board, std::int64_t day, int count) override {
        std::lock_guard lock(mutex_);
        std::vector<TableRow> rows;
        sqlite3_stmt* s = Bound("SELECT b.player, p.name, b.score FROM bests b JOIN players p "
                                "ON p.id = b.player WHERE b.board = ? AND b.day = ? "
                                "ORDER BY b.score DESC, b.at, b.player LIMIT ?",
                                std::int64_t(board), day, std::int64_t(count));
        Finished done_s{s};
        while (Step(s) == SQLITE_ROW) {
            TableRow row{0, sqlite3_column_int64(s, 0), Text(s, 1),
                         std::int32_t(sqlite3_column_int64(s, 2))};
            // Equal scores share a place.
            row.rank = rows.empty() || rows.back().score != row.score
                           ? std::int64_t(rows.size()) + 1
                           : rows.back().rank;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    Standing StandingOf(std::int64_t player, Board board, std::int64_t day) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s =
            Bound("SELECT score FROM bests WHERE board = ? AND day = ? AND player = ?",
                  std::int64_t(board), day, player);
        Finished done_s{s};
        if (Step(s) != SQLITE_ROW) return {};
        Standing standing{true, 1, std::int32_t(sqlite3_column_int64(s, 0))};
        // A sum over the scores above, one row per score: no walk over the players.
        sqlite3_stmt* above = Bound("SELECT COALESCE(SUM(players), 0) FROM score_counts "
                                    "WHERE board = ? AND day = ? AND score > ?",
                                    std::int64_t(board), day, std::int64_t(standing.best));
        Finished done_above{above};
        if (Step(above) == SQLITE_ROW) standing.rank += sqlite3_column_int64(above, 0);
        return standing;
    }

    std::int64_t PlayerCount() override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = Bound("SELECT COUNT(*) FROM players");
        Finished done_s{s};
        return Step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    }

    int SchemaVersion() override {
        std::lock_guard lock(mutex_);
        return Version();
    }

private:
    struct Transaction {
        explicit Transaction(SqliteStore& store) : store_(store) { store_.Exec("BEGIN IMMEDIATE"); }
        void Commit() {
            store_.Exec("COMMIT");
            done_ = true;
        }
        ~Transaction() {
            if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        SqliteStore& store_;
        bool done_ = false;
    };

    void Best(Board board, std::int64_t day, const Submission& sub) {
        sqlite3_stmt* s =
            Bound("SELECT score FROM bests WHERE board = ? AND day = ? AND player = ?",
                  std::int64_t(board), day, sub.player);
        Finished done_s{s};
        if (Step(s) == SQLITE_ROW) {
            std::int64_t old = sqlite3_column_int64(s, 0);
            if (sub.score <= old) return;
            Run("UPDATE bests SET score = ?, at = ? WHERE board = ? AND day = ? AND player = ?",
                std::int64_t(sub.score), sub.at, std::int64_t(board), day, sub.player);
            Count(std::int64_t(board), day, old, -1);
        } else {
            Run("INSERT INTO bests(board, day, player, score, at) VALUES(?, ?, ?, ?, ?)",
                std::int64_t(board), day, sub.player, std::int64_t(sub.score), sub.at);
        }
        Count(std::int64_t(board), day, sub.score, +1);
    }

    void Count(std::int64_t board, std::int64_t day, std::int64_t score, std::int64_t change) {
        Run("INSERT INTO score_counts(board, day, score, players) VALUES(?, ?, ?, ?) "
            "ON CONFLICT(board, day, score) DO UPDATE SET players = players + excluded.players",
            board, day, score, change);
        if (change < 0)
            Run("DELETE FROM score_counts WHERE board = ? AND day = ? AND score = ? AND players <= "
                "0",
                board, day, score);
    }

    int Version() {
        sqlite3_stmt* s = Bound("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        Finished done_s{s};
        return Step(s) == SQLITE_ROW ? int(sqlite3_column_int64(s, 0)) : 0;
    }

    void Migrate() {
        Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        Exec("BEGIN IMMEDIATE");
        try {
            int have = Version();
            int known = int(std::size(kMigrations));
            if (have > known)
                throw StoreError("its schema is version " + std::to_string(have) +
                                 ", newer than this server's " + std::to_string(known));
            for (int v = have; v < known; ++v) {
                Exec(kMigrations[v]);
                Run("INSERT INTO schema_version(version) VALUES(?)", std::int64_t(v + 1));
            }
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError(text);
        }
    }

    sqlite3_stmt* Prepared(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw StoreError(sqlite3_errmsg(db_));
        statements_[sql] = s;
        return s;
    }

    void Bind(sqlite3_stmt* s, int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
    void Bind(sqlite3_stmt* s, int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }

    template <class... A> sqlite3_stmt* Bound(const char* sql, const A&... args) {
        sqlite3_stmt* s = Prepared(sql);
        int i = 0;
        (Bind(s, ++i, args), ...);
        return s;
    }

    template <class... A> void Run(const char* sql, const A&... args) {
        sqlite3_stmt* s = Bound(sql, args...);
        Finished done_s{s};
        Step(s);
        sqlite3_reset(s);
    }

    int Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_reset(s);
            throw StoreError(message);
        }
        return rc;
    }

    static std::string Text(sqlite3_stmt* s, int column) {
        const unsigned char* text = sqlite3_column_text(s, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  std::size_t(sqlite3_column_bytes(s, column)))
                    : std::string();
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::map<const char*, sqlite3_stmt*> statements_;
};

} // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(path, error)) return nullptr;
    return store;
}

} // namespace td::server
