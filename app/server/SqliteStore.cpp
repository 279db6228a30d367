/*
 * Keeps players, scores and ranks in one SQLite database, and picks the kind of store from a
 * database spec. Changes go through a single writer connection under a lock, the larger ones in a
 * Transaction that rolls back unless committed, while reads borrow a pooled connection. A
 * submitted score goes into scores, then through Best into bests, and from there through Count
 * into score_counts and score_blocks, whose sums give a rank. These two tables must change in the
 * same transaction as bests, or ranks drift from the players' real bests. Open migrates the schema
 * before it opens readers, and must finish before threads share the store.
 */
#include "app/server/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <condition_variable>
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
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "alltime";
}

// Compares with ToString's own texts, so both directions agree. The match is exact, case included:
// "Today" gives none. A new board has to join the list here as well as the switch.
std::optional<Board> BoardNamed(const std::string& name) {
    for (Board b : {Board::AllTime, Board::Today, Board::Daily})
        if (name == ToString(b)) return b;
    return std::nullopt;
}

std::unique_ptr<Store> OpenStore(const std::string& spec, std::string& error, int connections) {
    // 7 is the length of "sqlite:", so "sqlite:/data/a.db" opens /data/a.db and "sqlite::memory:"
    // opens :memory:.
    if (spec.rfind("sqlite:", 0) == 0) return OpenSqliteStore(spec.substr(7), error, connections);
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        return OpenPostgresStore(spec, error, connections);
    // Only the first 60 characters of the spec are echoed, which bounds the message.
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
    // A rank sums the counts above a score: kept in their key's order, that is one range read
    // instead of a look-up in the table for each score.
    R"(CREATE TABLE score_counts_by_key(board INTEGER NOT NULL, day INTEGER NOT NULL,
                                       score INTEGER NOT NULL, players INTEGER NOT NULL,
                                       PRIMARY KEY(board, day, score)) WITHOUT ROWID;
       INSERT INTO score_counts_by_key SELECT board, day, score, players FROM score_counts;
       DROP TABLE score_counts;
       ALTER TABLE score_counts_by_key RENAME TO score_counts;)",
    // The counts summed per block of 64 scores as well: a rank then adds the blocks above its
    // own and the scores above it in its own block, a few dozen rows whatever the spread.
    R"(CREATE TABLE score_blocks(board INTEGER NOT NULL, day INTEGER NOT NULL,
                                block INTEGER NOT NULL, players INTEGER NOT NULL,
                                PRIMARY KEY(board, day, block)) WITHOUT ROWID;
       INSERT INTO score_blocks SELECT board, day, score >> 6, SUM(players) FROM score_counts
                                GROUP BY board, day, score >> 6;)",
};

/// The block of scores a score's count is also summed in (score_blocks).
constexpr int kBlockBits = 6;

/// Resets a statement when it goes out of scope: one left on a row would hold its read
/// snapshot open and keep the log from being checkpointed.
struct Finished {
    sqlite3_stmt* s;
    // The statement stays prepared in its connection's map for the next use. After a failed Step
    // this is a second reset, which does nothing, and a destructor has no use for its result.
    ~Finished() { sqlite3_reset(s); }
};

/// One connection and the statements prepared on it. Used by one thread at a time.
class Connection {
public:
    Connection() = default;
    // A copy would finalize the same statements and close the same handle twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        // SQLite usually hands back a handle even when opening fails, so this also cleans up after
        // a failed Open.
        if (db_) sqlite3_close(db_);
    }

    bool Open(const std::string& path, bool reader, std::string& error) {
        // A reader never creates the file. It still asks for write access, because reading in WAL
        // mode can involve writing the shared-memory index; query_only below keeps it from
        // changing data.
        int flags = reader ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // NOMUTEX drops SQLite's own locking of the connection. That holds only while writerMutex_
        // or the pool gives each connection to one thread at a time.
        if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            error = "cannot open the database " + path + ": " +
                    (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        // A statement that meets another connection's lock retries for up to 5000 ms before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        try {
            // WAL: readers never wait on the writer. NORMAL: a commit survives the process
            // being killed (the log is in the file system at once); only the machine losing
            // power can take the last commits.
            if (!reader) Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
            Exec("PRAGMA foreign_keys=ON");
            if (reader) Exec("PRAGMA query_only=ON");
        } catch (const StoreError& e) {
            error = "the database " + path + ": " + e.what();
            return false;
        }
        return true;
    }

    sqlite3* Db() const { return db_; }

    // Runs every statement in the text, as a migration of several needs; Prepared would compile
    // only the first.
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(db_);
            // SQLite allocated the message, so it is copied above and freed here before the throw;
            // freeing null is harmless.
            sqlite3_free(message);
            throw StoreError(text);
        }
    }

    // Binds the arguments left to right to the ? marks, which SQLite numbers from 1. The statement
    // belongs to the connection, and the next Bound with the same sql resets it, so finish reading
    // its rows first.
    template <class... A> sqlite3_stmt* Bound(const char* sql, const A&... args) {
        sqlite3_stmt* s = Prepared(sql);
        int i = 0;
        (Bind(s, ++i, args), ...);
        return s;
    }

    // For statements without result rows: one step carries them through. The reset at the end
    // leaves sqlite3_changes as it was, so callers may read it afterwards.
    template <class... A> void Run(const char* sql, const A&... args) {
        sqlite3_stmt* s = Bound(sql, args...);
        Finished done_s{s};
        Step(s);
    }

    int Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Copied before the reset, since later SQLite calls may overwrite the connection's
            // message.
            std::string message = sqlite3_errmsg(db_);
            sqlite3_reset(s);
            throw StoreError(message);
        }
        return rc;
    }

    // Copies the text, because SQLite's pointer is good only until the next step or reset. The
    // byte count keeps embedded zero bytes, and a NULL column reads as empty.
    static std::string Text(sqlite3_stmt* s, int column) {
        const unsigned char* text = sqlite3_column_text(s, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  std::size_t(sqlite3_column_bytes(s, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* Prepared(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) {
            // SQLite refuses to bind to a statement that is still on a row, so the reset comes
            // before new values.
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw StoreError(sqlite3_errmsg(db_));
        // Stored only once compiled, so a text that failed is compiled again on the next call.
        statements_[sql] = s;
        return s;
    }

    // The overload follows the argument's type. A Board does not convert to an integer by itself,
    // so callers cast it.
    void Bind(sqlite3_stmt* s, int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
    void Bind(sqlite3_stmt* s, int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the
        // call.
        sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }

    sqlite3* db_ = nullptr;
    // Keyed by the pointer, not the text, so sql must be a literal or otherwise outlive the
    // connection: a temporary buffer's address could be reused and find another statement.
    std::map<const char*, sqlite3_stmt*> statements_;
};

/// A rank: 1 + the players whose best is above score: the blocks above score's own, and the
/// scores above it within its block. Never a walk over the players, nor over every score.
std::int64_t RankOf(Connection& c, std::int64_t board, std::int64_t day, std::int64_t score) {
    // For score 200, block is 200 >> 6 = 3 and next is 4 << 6 = 256: the sum takes blocks 4 and
    // up, then scores 201 to 255.
    std::int64_t block = score >> kBlockBits, next = (block + 1) << kBlockBits;
    // A sum over no rows is NULL; COALESCE makes it 0, so the best score gets rank 1. Submit
    // passes the writer here, which sees its own uncommitted counts.
    sqlite3_stmt* above = c.Bound(
        "SELECT (SELECT COALESCE(SUM(players), 0) FROM score_blocks WHERE board = ? AND day = ? "
        "AND block > ?) + (SELECT COALESCE(SUM(players), 0) FROM score_counts WHERE board = ? "
        "AND day = ? AND score > ? AND score < ?)",
        board, day, block, board, day, score, next);
    Finished done_above{above};
    return 1 + (c.Step(above) == SQLITE_ROW ? sqlite3_column_int64(above, 0) : 0);
}

/// One writer connection behind a lock (SQLite takes one writer at a time anyway) and a pool of
/// reader connections beside it: in WAL mode a reader sees the last commit and never waits for
/// the writer.
class SqliteStore : public Store {
public:
    bool Open(const std::string& path, int readers, std::string& error) {
        // The writer comes first: it creates the file, turns WAL on and migrates, so that readers
        // find a finished schema.
        if (!writer_.Open(path, false, error)) return false;
        try {
            Migrate();
        } catch (const StoreError& e) {
            error = "the database " + path + ": " + e.what();
            return false;
        }
        // A database only in memory is a connection's own: its reads stay on the writer.
        bool shared = !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
        // When the database is not shared, readers_ stays empty, which is how Reader knows to use
        // the writer.
        for (int i = 0; shared && i < readers; ++i) {
            auto reader = std::make_unique<Connection>();
            if (!reader->Open(path, true, error)) return false;
            // The raw pointer stays good after the move below, as moving a unique_ptr leaves the
            // Connection where it is.
            idle_.push_back(reader.get());
            readers_.push_back(std::move(reader));
        }
        return true;
    }

    std::int64_t AddPlayer(const std::string& tokenHash, const std::string& name,
                           std::int64_t at) override {
        std::lock_guard lock(writerMutex_);
        writer_.Run("INSERT INTO players(token_hash, name, created) VALUES(?, ?, ?)", tokenHash,
                    name, at);
        // The id column is the rowid. The last rowid belongs to the connection, so it must be read
        // before the lock lets another insert in.
        return sqlite3_last_insert_rowid(writer_.Db());
    }

    std::optional<PlayerRecord> FindPlayer(std::int64_t id) override {
        // Declared before Finished here and in the other reads, so that the statement is reset
        // before its connection goes back to the pool.
        Reader r(*this);
        sqlite3_stmt* s = r->Bound("SELECT token_hash, name FROM players WHERE id = ?", id);
        Finished done_s{s};
        if (r->Step(s) != SQLITE_ROW) return std::nullopt;
        return PlayerRecord{id, Connection::Text(s, 0), Connection::Text(s, 1)};
    }

    bool Rename(std::int64_t id, const std::string& name) override {
        std::lock_guard lock(writerMutex_);
        writer_.Run("UPDATE players SET name = ? WHERE id = ?", name, id);
        // Counts matched rows, so renaming to the same name still succeeds; false means there is
        // no such player.
        return sqlite3_changes(writer_.Db()) == 1;
    }

    // The tables declare no foreign keys, so nothing cascades: each table that holds the player is
    // cleared by hand, and a new one must be added here.
    bool DeletePlayer(std::int64_t id) override {
        std::lock_guard lock(writerMutex_);
        Transaction t(writer_);
        // Collected first, so the SELECT is finished before anything below changes the tables.
        std::vector<std::array<std::int64_t, 3>> bests;
        sqlite3_stmt* s = writer_.Bound("SELECT board, day, score FROM bests WHERE player = ?", id);
        {
            Finished done_s{s};
            while (writer_.Step(s) == SQLITE_ROW)
                bests.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                 sqlite3_column_int64(s, 2)});
        }
        // Must run while the player's bests are known: without it, everyone below would still be
        // ranked behind a deleted player.
        for (auto& [board, day, score] : bests)
            Count(board, day, score, -1);
        writer_.Run("DELETE FROM bests WHERE player = ?", id);
        writer_.Run("DELETE FROM scores WHERE player = ?", id);
        writer_.Run("DELETE FROM used_tickets WHERE player = ?", id);
        writer_.Run("DELETE FROM players WHERE id = ?", id);
        // Refers to the latest statement, the delete from players, so no other change may come
        // between.
        bool deleted = sqlite3_changes(writer_.Db()) == 1;
        t.Commit();
        return deleted;
    }

    // An early return leaves the transaction uncommitted, so its destructor undoes what was
    // written: a refused round leaves no trace.
    SubmitResult Submit(const Submission& sub, Places* places) override {
        std::lock_guard lock(writerMutex_);
        Transaction t(writer_);
        {
            sqlite3_stmt* known = writer_.Bound("SELECT 1 FROM players WHERE id = ?", sub.player);
            Finished doneKnown{known};
            if (writer_.Step(known) != SQLITE_ROW) return SubmitResult::NoPlayer;
        }
        // The ticket is the primary key, so a second use inserts nothing and the change count
        // below is 0.
        writer_.Run("INSERT INTO used_tickets(ticket, player, used) VALUES(?, ?, ?) "
                    "ON CONFLICT(ticket) DO NOTHING",
                    sub.ticketId, sub.player, sub.at);
        if (sqlite3_changes(writer_.Db()) != 1) return SubmitResult::TicketUsed;
        // The scores row is written once, under AllTime for an ordinary round but with its real
        // day; only the all-time bests use day 0.
        Board first = sub.daily ? Board::Daily : Board::AllTime;
        writer_.Run(
            "INSERT INTO scores(player, board, day, score, ticket, at) VALUES(?, ?, ?, ?, ?, ?)",
            sub.player, std::int64_t(first), sub.day, std::int64_t(sub.score), sub.ticketId,
            sub.at);
        // The places from the bests just written and the counts as changed, before the commit:
        // no second look-up, and the same snapshot as the change.
        auto place = [&](Board board, std::int64_t day, Standing* out) {
            // Runs even when no places are wanted, since it is what updates bests and the counts.
            // It returns the standing best, which may be higher than this round's score.
            std::int32_t best = Best(board, day, sub);
            if (out) *out = {true, RankOf(writer_, std::int64_t(board), day, best), best};
        };
        if (sub.daily) {
            place(Board::Daily, sub.day, places ? &places->first : nullptr);
        } else {
            place(Board::AllTime, 0, places ? &places->first : nullptr);
            place(Board::Today, sub.day, places ? &places->second : nullptr);
        }
        t.Commit();
        return SubmitResult::Stored;
    }

    std::vector<TableRow> Top(Board board, std::int64_t day, int count) override {
        Reader r(*this);
        std::vector<TableRow> rows;
        sqlite3_stmt* s = r->Bound("SELECT b.player, p.name, b.score FROM bests b JOIN players p "
                                   "ON p.id = b.player WHERE b.board = ? AND b.day = ? "
                                   "ORDER BY b.score DESC, b.at, b.player LIMIT ?",
                                   std::int64_t(board), day, std::int64_t(count));
        Finished done_s{s};
        // Scores 90, 80, 80, 70 get ranks 1, 2, 2, 4, matching RankOf's 1 + players above. Among
        // equals the earlier score is listed first, then the lower player id.
        while (r->Step(s) == SQLITE_ROW) {
            TableRow row{0, sqlite3_column_int64(s, 0), Connection::Text(s, 1),
                         std::int32_t(sqlite3_column_int64(s, 2))};
            // Equal scores share a place.
            row.rank = rows.empty() || rows.back().score != row.score
                           ? std::int64_t(rows.size()) + 1
                           : rows.back().rank;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Repeats RankOf's sum in SQL with the 6 written out, so a change to kBlockBits must be made
    // here and in the stored blocks too.
    Standing StandingOf(std::int64_t player, Board board, std::int64_t day) override {
        Reader r(*this);
        // Best and the counts above it in one statement: one snapshot, nothing more to begin.
        sqlite3_stmt* s = r->Bound(
            "SELECT b.score, 1 + (SELECT COALESCE(SUM(players), 0) FROM score_blocks n WHERE "
            "n.board = b.board AND n.day = b.day AND n.block > (b.score >> 6)) + (SELECT "
            "COALESCE(SUM(players), 0) FROM score_counts n WHERE n.board = b.board AND n.day = "
            "b.day AND n.score > b.score AND n.score < (((b.score >> 6) + 1) << 6)) FROM bests b "
            "WHERE b.board = ? AND b.day = ? AND b.player = ?",
            std::int64_t(board), day, player);
        Finished done_s{s};
        // No best on this board and day: the default Standing has ranked false.
        if (r->Step(s) != SQLITE_ROW) return {};
        return {true, sqlite3_column_int64(s, 1), std::int32_t(sqlite3_column_int64(s, 0))};
    }

    std::int64_t PlayerCount() override {
        Reader r(*this);
        sqlite3_stmt* s = r->Bound("SELECT COUNT(*) FROM players");
        Finished done_s{s};
        return r->Step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    }

    int SchemaVersion() override {
        // Version reads through the writer, hence the lock. Migrate calls Version without it, as
        // no other thread has the store yet.
        std::lock_guard lock(writerMutex_);
        return Version();
    }

private:
    // IMMEDIATE takes the write lock at the start, so what is read before a write cannot be
    // changed by another process in between. Transactions do not nest: SQLite rejects a BEGIN
    // inside one.
    struct Transaction {
        // Prepared once like every other statement, not compiled again for each transaction.
        explicit Transaction(Connection& c) : c_(c) { c_.Run("BEGIN IMMEDIATE"); }
        void Commit() {
            c_.Run("COMMIT");
            // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
            done_ = true;
        }
        ~Transaction() {
            // Calls SQLite directly because Exec throws, and this may run while another exception
            // unwinds, where a second one would end the process.
            if (!done_) sqlite3_exec(c_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Connection& c_;
        bool done_ = false;
    };

    /// A reader connection for as long as it lives; the writer when there are no readers.
    class Reader {
    public:
        explicit Reader(SqliteStore& store) : store_(store) {
            if (store_.readers_.empty()) {
                // Held for the Reader's whole life, so code that already holds writerMutex_ must
                // not create one: it would wait for itself.
                writerLock_ = std::unique_lock(store_.writerMutex_);
                c_ = &store_.writer_;
                return;
            }
            std::unique_lock lock(store_.poolMutex_);
            // Waits while all readers are lent out. A thread should hold one Reader at a time, or
            // with a small pool it may wait for the connection it holds.
            store_.returned_.wait(lock, [&] { return !store_.idle_.empty(); });
            c_ = store_.idle_.back();
            store_.idle_.pop_back();
        }
        ~Reader() {
            if (writerLock_.owns_lock()) return;
            {
                std::lock_guard lock(store_.poolMutex_);
                store_.idle_.push_back(c_);
            }
            store_.returned_.notify_one();
        }
        // A copy would return the same connection twice and let two threads share it.
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        Connection* operator->() const { return c_; }
        Connection& operator*() const { return *c_; }

    private:
        SqliteStore& store_;
        Connection* c_ = nullptr;
        std::unique_lock<std::mutex> writerLock_;
    };

    /// Keeps sub's score as the player's best on (board, day) when it is better; the best.
    std::int32_t Best(Board board, std::int64_t day, const Submission& sub) {
        // -1 means no best yet, so that a best of 0 still counts as one; this relies on scores not
        // being negative.
        std::int64_t old = -1;
        {
            sqlite3_stmt* s =
                writer_.Bound("SELECT score FROM bests WHERE board = ? AND day = ? AND player = ?",
                              std::int64_t(board), day, sub.player);
            Finished done_s{s};
            if (writer_.Step(s) == SQLITE_ROW) old = sqlite3_column_int64(s, 0);
        }
        if (old >= 0) {
            // A tie keeps the old row and its time, so repeating a score does not cost the player
            // their place among equals.
            if (sub.score <= old) return std::int32_t(old);
            writer_.Run(
                "UPDATE bests SET score = ?, at = ? WHERE board = ? AND day = ? AND player = ?",
                std::int64_t(sub.score), sub.at, std::int64_t(board), day, sub.player);
            // Going from 100 to 130 takes one player from score 100 and block 1 here, and adds one
            // to score 130 and block 2 below.
            Count(std::int64_t(board), day, old, -1);
        } else {
            writer_.Run("INSERT INTO bests(board, day, player, score, at) VALUES(?, ?, ?, ?, ?)",
                        std::int64_t(board), day, sub.player, std::int64_t(sub.score), sub.at);
        }
        Count(std::int64_t(board), day, sub.score, +1);
        return sub.score;
    }

    // Adds change to the score's row and its block's row, creating them when absent. Both must
    // move together, as a rank mixes the two tables.
    void Count(std::int64_t board, std::int64_t day, std::int64_t score, std::int64_t change) {
        writer_.Run("INSERT INTO score_counts(board, day, score, players) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(board, day, score) DO UPDATE SET players = players + "
                    "excluded.players",
                    board, day, score, change);
        std::int64_t block = score >> kBlockBits;
        writer_.Run("INSERT INTO score_blocks(board, day, block, players) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(board, day, block) DO UPDATE SET players = players + "
                    "excluded.players",
                    board, day, block, change);
        // Rows that fall to zero are dropped, so ranks do not sum over empty scores; only a
        // decrease can bring one there.
        if (change < 0) {
            writer_.Run("DELETE FROM score_counts WHERE board = ? AND day = ? AND score = ? AND "
                        "players <= 0",
                        board, day, score);
            writer_.Run("DELETE FROM score_blocks WHERE board = ? AND day = ? AND block = ? AND "
                        "players <= 0",
                        board, day, block);
        }
    }

    int Version() {
        sqlite3_stmt* s = writer_.Bound("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        Finished done_s{s};
        return writer_.Step(s) == SQLITE_ROW ? int(sqlite3_column_int64(s, 0)) : 0;
    }

    void Migrate() {
        // Created before the transaction because Version reads it; with no rows yet, the version
        // is 0.
        writer_.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        Transaction t(writer_);
        // Read under the write lock, so of two servers starting together the second waits and then
        // sees the first one's migrations.
        int have = Version();
        int known = int(std::size(kMigrations));
        if (have > known)
            throw StoreError("its schema is version " + std::to_string(have) +
                             ", newer than this server's " + std::to_string(known));
        // Entry v leads from version v to v + 1: a store at 1 runs entries 1 and 2 and records 2
        // and 3. New migrations therefore go at the end, and existing ones keep their order. A
        // failure undoes the whole run.
        for (int v = have; v < known; ++v) {
            writer_.Exec(kMigrations[v]);
            writer_.Run("INSERT INTO schema_version(version) VALUES(?)", std::int64_t(v + 1));
        }
        t.Commit();
    }

    Connection writer_;
    std::mutex writerMutex_;
    // Owns the connections; filled in Open and unchanged afterwards, so Reader may test it without
    // a lock.
    std::vector<std::unique_ptr<Connection>> readers_;
    // The readers not lent out at the moment, guarded by poolMutex_.
    std::vector<Connection*> idle_;
    std::mutex poolMutex_;
    std::condition_variable returned_;
};

} // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error,
                                       int connections) {
    auto store = std::make_unique<SqliteStore>();
    // At least one reader is asked for, even when connections is 0 or negative. On failure the
    // store is destroyed, closing whatever it had opened.
    if (!store->Open(path, std::max(1, connections), error)) return nullptr;
    return store;
}

} // namespace td::server
