#pragma once
// Where the leaderboard keeps its players and scores: SQLite (one file, the embedded default)
// or PostgreSQL (several servers share one), behind one interface. Every statement is prepared;
// every change is one transaction. Safe to call from many threads. Failures throw StoreError.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace td::server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The database cannot be reached just now: a connection broke and could not be made again,
/// or broke while a change was being committed (which may or may not have been stored; a
/// ticket still counts once). Worth trying again shortly.
struct StoreUnavailable : StoreError {
    using StoreError::StoreError;
};

/// The tables: every ranked round counts for the all-time table and the table of its UTC
/// day; a round of the day's board counts for that board's table only.
enum class Board { AllTime = 0, Today = 1, Daily = 2 };
const char* ToString(Board board);
std::optional<Board> BoardNamed(const std::string& name);

struct PlayerRecord {
    std::int64_t id = 0;
    std::string tokenHash;
    std::string name;
};

struct TableRow {
    std::int64_t rank = 0;
    std::int64_t player = 0;
    std::string name;
    std::int32_t score = 0;
};

struct Standing {
    bool ranked = false;
    std::int64_t rank = 0; // 1 + the players with a better best
    std::int32_t best = 0;
};

struct Submission {
    std::string ticketId;
    std::int64_t player = 0;
    bool daily = false;
    std::int64_t day = 0; // UTC days since 1970
    std::int32_t score = 0;
    std::int64_t at = 0; // seconds since 1970
};

enum class SubmitResult { Stored, TicketUsed, NoPlayer };

/// Where a stored round leaves its player, read in the transaction that stored it: first on
/// the all-time table and then on today's, or on the day's board alone (first).
struct Places {
    Standing first, second;
};

class Store {
public:
    virtual ~Store() = default;
    virtual std::int64_t AddPlayer(const std::string& tokenHash, const std::string& name,
                                   std::int64_t at) = 0;
    virtual std::optional<PlayerRecord> FindPlayer(std::int64_t id) = 0;
    virtual bool Rename(std::int64_t id, const std::string& name) = 0;
    /// The player, their scores and their places in every table.
    virtual bool DeletePlayer(std::int64_t id) = 0;
    /// Marks the ticket used and stores the score in its tables, all or nothing; when stored
    /// and places is given, the player's standings after it.
    virtual SubmitResult Submit(const Submission& submission, Places* places) = 0;
    SubmitResult Submit(const Submission& submission) { return Submit(submission, nullptr); }
    /// day is 0 for the all-time table.
    virtual std::vector<TableRow> Top(Board board, std::int64_t day, int count) = 0;
    virtual Standing StandingOf(std::int64_t player, Board board, std::int64_t day) = 0;
    virtual std::int64_t PlayerCount() = 0;
    /// The schema version the store is at after its migrations.
    virtual int SchemaVersion() = 0;
};

/// "sqlite:PATH" or "postgresql://..." (a libpq connection URI). Applies the migrations the
/// store lacks. None, with the reason in error, when it cannot be opened. connections: how many
/// calls the store serves at once (SQLite: readers beside its one writer; PostgreSQL: the
/// connections it keeps), best the number of threads that call it.
std::unique_ptr<Store> OpenStore(const std::string& spec, std::string& error, int connections = 4);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error,
                                       int connections = 4);
std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, std::string& error,
                                         int connections = 4);

} // namespace td::server
