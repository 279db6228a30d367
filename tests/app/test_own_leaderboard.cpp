// The game's side of its own leaderboard, against a real server on loopback with its store in
// a temporary folder, over the desktop's HTTP client.
#if defined(TILEDRIFT_HAS_SERVER) && defined(TILEDRIFT_HAS_SDL)

#include "app/common/Headless.h"
#include "app/common/OwnLeaderboard.h"
#include "app/common/RoundCheck.h"
#include "app/server/Server.h"
#include "backends/sdl/CurlHttp.h"
#include "services/LeaderboardScreen.h"
#include "support/ShippedVerifier.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace td::server;

/// A server on loopback with its SQLite store in a fresh folder, which can be stopped and
/// started again on the same port (the network gone and back).
class Server {
public:
    Server() {
        folder_ = fs::temp_directory_path() /
                  ("td-ownboard-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::string error;
        store_ = OpenSqliteStore((folder_ / "board.sqlite").string(), error);
        EXPECT_TRUE(store_) << error;
        Start();
    }
    ~Server() {
        Stop();
        store_.reset();
        fs::remove_all(folder_);
    }
    void Start() {
        ServerOptions options;
        options.port = port_;
        options.ticketKey = std::string(40, 'k');
        options.logRequests = false;
        options.threads = 2;
        // The test plays its rounds faster than real time.
        options.submitSlack = 3600;
        server_ = std::make_unique<LeaderboardServer>(options, *store_, ShippedVerifier());
        ASSERT_FALSE(server_->Bind());
        port_ = server_->Port();
        thread_ = std::thread([this] { server_->Run(); });
    }
    void Stop() {
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    fs::path folder_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<LeaderboardServer> server_;
    std::thread thread_;
    int port_ = 0;
};

/// A headless game with the bridge to the server, as the desktop makes it.
struct Game {
    Game(const std::string& url, ITextStore& texts) {
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.trace = false;
        game = std::make_unique<HeadlessGame>(options);
        GameApp& app = game->App();
        app.log.AddSink([this](const LogLine& line) { log.push_back(line.text); });
        http = std::make_unique<sdl::CurlHttp>(app.mainThread);
        board = std::make_unique<OwnLeaderboard>(
            OwnLeaderboard::Options{.server = url,
                                    .version = TILEDRIFT_VERSION,
                                    .dataHash = DataFolderHash(TILEDRIFT_ASSETS)},
            *http, texts, app.log, app.services);
        app.services.http = http.get();
        app.bridges.leaderboard = board.get();
        game->onEvent = [this](const GameEvent& e, const EventPayload& p) { board->OnEvent(e, p); };
        auto error = game->Load();
        EXPECT_FALSE(error) << *error;
        if (!error) board->Attach(game->GetScene());
    }
    ~Game() { game.reset(); }

    /// Runs frames until done says so; the network's answers come in real time.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            game->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    std::string Log() const {
        std::string all;
        for (const auto& line : log)
            all += line + "\n";
        return all;
    }
    bool Logged(const std::string& part) const {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    /// Plays a round on the seed the bridge's ticket set, and comes back to the menu.
    std::int32_t PlayRound(std::uint64_t tapSeed) {
        auto seed = game->App().services.roundSeed;
        EXPECT_TRUE(seed) << "no ticket held";
        RoundPlay play;
        play.tapSeed = tapSeed;
        play.clicked = [this](const std::string& name) { board->Clicked(name); };
        std::string error;
        auto round = PlayRankedRound(*game, seed.value_or(1), TILEDRIFT_VERSION, play, error);
        EXPECT_TRUE(round) << error;
        game->RunFrames(240); // the menu comes back and stores the best score
        return round ? round->score.value_or(-1) : -1;
    }
    /// Plays rounds of the all-time board, each on a ticket of its own and other taps, until
    /// one scores. A miss costs seconds, so random taps that miss from the start use up the
    /// round and score nothing, which some boards honestly give.
    std::int32_t PlayScoringRound(std::uint64_t tapSeed) {
        std::int32_t score = 0;
        for (std::uint64_t taps = tapSeed; taps < tapSeed + 20 && score == 0; ++taps) {
            if (!RunUntil([&] { return game->App().services.roundSeed.has_value(); })) break;
            score = PlayRound(taps);
        }
        return score;
    }
    LeaderboardTables Tables() {
        std::optional<LeaderboardTables> tables;
        board->FetchTables([&](const LeaderboardTables& t) { tables = t; });
        EXPECT_TRUE(RunUntil([&] { return tables.has_value(); }));
        return tables.value_or(LeaderboardTables{});
    }

    std::vector<std::string> log;
    std::unique_ptr<HeadlessGame> game;
    std::unique_ptr<sdl::CurlHttp> http;
    std::unique_ptr<OwnLeaderboard> board;
};

TEST(OwnLeaderboard, ARankedRoundReachesTheTablesAndAnOfflineOneWaitsForTheNetwork) {
    Server server;
    MemoryTextStore texts;
    std::string playerId;
    std::int32_t first = 0, second = 0;
    {
        Game game(server.Url(), texts);
        // At start the game registers and takes a ticket, without a word from the player.
        ASSERT_TRUE(game.RunUntil([&] { return game.game->App().services.roundSeed.has_value(); }));
        EXPECT_TRUE(game.board->IsConnected());
        playerId = game.board->PlayerId();
        ASSERT_FALSE(playerId.empty());
        auto stored = texts.GetText("leaderboard.player " + server.Url());
        ASSERT_TRUE(stored);
        for (const auto& line : game.log)
            EXPECT_EQ(line.find(json::parse(*stored)["token"].get<std::string>()),
                      std::string::npos)
                << "the secret is logged: " << line;

        first = game.PlayScoringRound(7);
        ASSERT_GT(first, 0);
        // A round of 0 before it may be ranked too; this one is the player's best.
        const std::string ranked = "the round of " + std::to_string(first) + " is ranked";
        ASSERT_TRUE(game.RunUntil([&] { return game.Logged(ranked); })) << game.Log();
        LeaderboardTables tables = game.Tables();
        EXPECT_FALSE(tables.offline);
        ASSERT_EQ(tables.allTime.size(), 1u);
        EXPECT_EQ(tables.allTime[0].score, first);
        EXPECT_EQ(tables.allTime[0].name, game.board->PlayerName());
        ASSERT_EQ(tables.today.size(), 1u);
        EXPECT_TRUE(tables.allTimePlace.ranked);
        EXPECT_EQ(tables.allTimePlace.rank, 1);
        EXPECT_EQ(tables.allTimePlace.best, first);

        // The network goes while a ticket of the day's board, taken before, is held: the round
        // is played on its seed, and its sending fails.
        bool given = false;
        game.board->TakeDailyTicket([&](bool g) { given = g; });
        ASSERT_TRUE(game.RunUntil([&] { return given; }));
        server.Stop();
        second = game.PlayRound(11);
        ASSERT_TRUE(game.RunUntil([&] { return game.board->Waiting() == 1; })) << game.Log();
        EXPECT_TRUE(game.Logged("waits to be sent later")) << game.Log();
        EXPECT_TRUE(game.Tables().offline);
    }
    // A restart finds the same player and the waiting round in the store.
    server.Start();
    Game game(server.Url(), texts);
    EXPECT_EQ(game.board->PlayerId(), playerId);
    EXPECT_EQ(game.board->Waiting(), 1u);
    ASSERT_TRUE(game.RunUntil([&] { return game.Logged("is ranked"); })) << game.Log();
    EXPECT_EQ(game.board->Waiting(), 0u);
    LeaderboardTables tables = game.Tables();
    EXPECT_FALSE(tables.offline);
    EXPECT_EQ(tables.allTimePlace.best, first);
    EXPECT_TRUE(tables.dailyPlace.ranked);
    EXPECT_EQ(tables.dailyPlace.best, second);
}

TEST(OwnLeaderboard, TheDaysBoardIsRankedInItsOwnTable) {
    Server server;
    MemoryTextStore texts;
    Game game(server.Url(), texts);
    ASSERT_TRUE(game.RunUntil([&] { return game.board->IsConnected(); }));
    // The screen's button: a ticket of the day's board, then the round starts.
    GameObject* panel = game.game->GetScene().FindFirst(
        [](const GameObject& o) { return o.Name() == "LeaderboardPanel"; });
    ASSERT_TRUE(panel);
    auto* screen = panel->GetComponent<LeaderboardScreen>();
    ASSERT_TRUE(screen);
    // The menu takes presses once it has come in.
    ASSERT_TRUE(game.RunUntil([&] { return game.game->Click("LeaderboardButton"); }));
    EXPECT_TRUE(screen->IsOpen());
    ASSERT_TRUE(game.RunUntil([&] { return game.game->Click("DailyButton"); }));
    // The ticket comes, the screen closes and the round starts on the day's seed.
    ASSERT_TRUE(game.RunUntil([&] { return !screen->IsOpen(); }));
    std::int32_t score = game.PlayRound(5);
    ASSERT_TRUE(game.RunUntil([&] { return game.Logged("is ranked"); })) << game.Log();
    LeaderboardTables tables = game.Tables();
    EXPECT_TRUE(tables.dailyPlace.ranked);
    EXPECT_EQ(tables.dailyPlace.best, score);
    EXPECT_FALSE(tables.allTimePlace.ranked);
    ASSERT_EQ(tables.daily.size(), 1u);
    EXPECT_EQ(tables.daily[0].score, score);
    EXPECT_TRUE(tables.today.empty());

    // On the screen the lower table is today's (no ranked round today), and the day's board's
    // top 10 behind its tab.
    ASSERT_TRUE(game.RunUntil([&] { return game.game->Click("LeaderboardButton"); }));
    auto row = [&] { return screen->todayRows.at(0).Get()->text; };
    ASSERT_TRUE(game.RunUntil([&] { return row() == screen->emptyRowText; })) << row();
    ASSERT_TRUE(game.game->Click("DailyCaption"));
    EXPECT_TRUE(screen->ShowingDaily());
    EXPECT_EQ(row(), "1. " + game.board->PlayerName());
    EXPECT_EQ(screen->todayScores.at(0).Get()->text, std::to_string(score));
    EXPECT_EQ(screen->todayRows.at(1).Get()->text, "");
    ASSERT_TRUE(game.game->Click("TodayCaption"));
    EXPECT_FALSE(screen->ShowingDaily());
    EXPECT_EQ(row(), screen->emptyRowText);
    EXPECT_EQ(screen->todayScores.at(0).Get()->text, "");
}

TEST(OwnLeaderboard, WaitingRoundsAreBoundedOldestDroppedFirst) {
    // Nothing listens there: every request fails for the network.
    const std::string url = "http://127.0.0.1:9";
    MemoryTextStore texts;
    json waiting = json::array();
    for (int score : {10, 20, 30})
        waiting.push_back({{"ticket", "t1.x"},
                           {"board", "alltime"},
                           {"score", score},
                           {"recording", "tiledrift-recording 1\n"}});
    texts.SetText("leaderboard.waiting " + url, waiting.dump());
    texts.SetText("leaderboard.player " + url, "not json");
    MainThreadQueue queue;
    sdl::CurlHttp http(queue);
    Log log;
    std::vector<std::string> lines;
    log.AddSink([&](const LogLine& line) { lines.push_back(line.text); });
    Services services;
    OwnLeaderboard board({.server = url, .mostWaiting = 2}, http, texts, log, services);
    EXPECT_EQ(board.Waiting(), 2u);
    auto kept = json::parse(*texts.GetText("leaderboard.waiting " + url));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["score"], 20);
    EXPECT_EQ(kept[1]["score"], 30);
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("dropped the oldest (score 10)"), std::string::npos) << all;
    EXPECT_NE(all.find("stored player is unreadable"), std::string::npos) << all;
}

} // namespace
} // namespace td::test

#endif
