#pragma once
// The game's side of its own leaderboard server (docs/leaderboard.md): a games-service bridge
// for the desktop and the browser. It registers an anonymous player once and keeps the id and
// secret in the text store, holds a ticket so that the next round is played on its seed,
// records that round, and sends the best one with its ticket. A round that cannot be sent for
// the network waits in the text store, sent when the server answers again.

#include "app/common/Recording.h"
#include "engine/core/Http.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "services/sdk/LeaderboardBridge.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace td {

class GameEvent;
struct EventPayload;
class Scene;
class Services;

class OwnLeaderboard final : public ILeaderboardBridge {
public:
    struct Options {
        /// http(s)://host[:port][/path], without a trailing "/" (ServiceConfig).
        std::string server{};
        std::string version{};
        /// DataFolderHash of the designer data the game plays: the server replays with it.
        std::string dataHash{};
        bool testAds = false;
        /// Rounds kept waiting at most; beyond them the oldest is dropped.
        std::size_t mostWaiting = 10;
        /// Bytes of waiting rounds at most, as stored.
        std::size_t mostWaitingBytes = 2u << 20;
        /// A ticket held longer than this in the menu is not used: the server's run out.
        std::chrono::seconds ticketUse{20 * 60};
    };

    /// Everything handed over must outlive it; the answers of requests still under way when it
    /// goes are dropped.
    OwnLeaderboard(Options options, IHttpClient& http, ITextStore& store, Log& log,
                   Services& services);
    ~OwnLeaderboard() override;

    /// Records the rounds played in scene (once, after the game loaded).
    void Attach(Scene& scene);
    /// Every raise of the game's events (GameApp::eventMonitor, HeadlessGame::onEvent).
    void OnEvent(const GameEvent& event, const EventPayload& payload);
    /// A script clicked a control (the headless runner); applies before the next frame.
    void Clicked(const std::string& objectName) { recorder_.Clicked(objectName); }
    void AdvertClosedEarly() { recorder_.AdvertClosedEarly(); }

    void Connect(std::function<void(bool)> done) override;
    bool IsConnected() const override { return connected_; }
    void SubmitBest(std::int32_t best) override;
    void FetchTables(std::function<void(const LeaderboardTables&)> done) override;
    void TakeDailyTicket(std::function<void(bool)> done) override;

    /// Rounds waiting to be sent.
    std::size_t Waiting() const { return waiting_.size(); }
    /// Sends the waiting rounds now, oldest first.
    void SendWaiting();
    /// The player's id (never the secret), once registered.
    std::string PlayerId() const;
    const std::string& PlayerName() const { return name_; }

private:
    struct Ticket {
        std::string text, board;
        std::uint64_t seed = 0;
        std::chrono::steady_clock::time_point taken;
    };
    struct Round {
        std::string ticket, board, recording;
        std::int32_t score = 0;
    };

    void Request(std::string method, const std::string& path, std::string body,
                 IHttpClient::Done done);
    void Register(std::function<void(bool)> done);
    void Connected(bool reached);
    void TakeTicket(const std::string& board, std::function<void(bool)> done);
    void Send(Round round);
    void Wait(Round round);
    /// Drops the oldest waiting rounds beyond the bounds; whether it dropped any.
    bool Trim();
    void LoadPlayer();
    void SavePlayer();
    void LoadWaiting();
    void SaveWaiting();
    std::string Key(const std::string& what) const;

    Options options_;
    IHttpClient& http_;
    ITextStore& store_;
    Log& log_;
    Services& services_;
    RoundRecorder recorder_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    std::string token_, name_;
    bool connected_ = false;
    bool connecting_ = false;
    std::vector<std::function<void(bool)>> connectWaiters_;
    bool takingTicket_ = false;
    std::optional<Ticket> held_;
    /// The ticket of the round being played.
    std::optional<Ticket> playing_;
    /// The ranked round that ended last, until the menu stores the best score.
    std::optional<Round> finished_;
    std::deque<Round> waiting_;
    bool sending_ = false;
};

} // namespace td
