#pragma once
// The game's own leaderboard, where no phone's games service is: a server that proves every
// score by replaying the round. The front end that reaches one (the desktop, the browser)
// owns the bridge and hands it over in SdkBridges::leaderboard. Main thread only; every
// completion comes later, from the main-thread queue, never inside the call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace td {

struct LeaderboardRow {
    int rank = 0;
    std::string name;
    std::int32_t score = 0;
};

/// A player's place on one table.
struct LeaderboardPlace {
    bool ranked = false;
    int rank = 0;
    std::int32_t best = 0;
};

/// What the leaderboard screen shows.
struct LeaderboardTables {
    /// The server could not be reached: the rest is empty.
    bool offline = true;
    std::string playerName;
    std::vector<LeaderboardRow> allTime;
    /// The ranked rounds of the current UTC day.
    std::vector<LeaderboardRow> today;
    LeaderboardPlace allTimePlace;
    /// The day's board, a table of its own: its top 10 and the player's place.
    std::vector<LeaderboardRow> daily;
    LeaderboardPlace dailyPlace;
    /// Rounds played offline that wait to be sent.
    int waiting = 0;
};

class ILeaderboardBridge {
public:
    virtual ~ILeaderboardBridge() = default;
    /// Registers a new player the first time, signs in silently after; done(true) once the
    /// server has answered, done(false) when it cannot be reached.
    virtual void Connect(std::function<void(bool)> done) = 0;
    virtual bool IsConnected() const = 0;
    /// Sends the round that scored best, the stored best score, if it was a ranked one and is
    /// not sent yet.
    virtual void SubmitBest(std::int32_t best) = 0;
    virtual void FetchTables(std::function<void(const LeaderboardTables&)> done) = 0;
    /// Takes a ticket for the day's board: the next round is played on its seed and ranked in
    /// the day's table. done(false) when none was given.
    virtual void TakeDailyTicket(std::function<void(bool)> done) = 0;
};

} // namespace td
