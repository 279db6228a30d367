// What one verified submission costs the server, stage by stage, in CPU time:
//   ParseSubmission   the body's JSON and the recording in it
//   VerifyRound       the replay (the same as tiledrift_bench's)
//   StoreSubmit       the transaction that stores it and reads the player's places back,
//                     SQLite, in a store of 1,000 players
//   StoreStanding     a player's rank and best, as the leaderboard screen reads it
// The load run (tiledrift-load) measures the whole, HTTP included; the rest of its CPU per call
// is the HTTP library and the kernel's loopback.

#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "app/server/Store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace td;
using json = nlohmann::json;

struct Fixture {
    RoundVerifier verifier{"bench"};
    Recording round;
    std::string body;
    std::filesystem::path folder;
    std::unique_ptr<server::Store> store;
    std::int64_t player = 0;

    Fixture() {
        std::string hash, error;
        if (verifier.AddDataFolder(TILEDRIFT_ASSETS, hash)) std::abort();
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.trace = false;
        HeadlessGame game(options);
        if (game.Load()) std::abort();
        RoundPlay play;
        play.tapSeed = 1;
        auto played = PlayRankedRound(game, 99, "bench", play, error);
        if (!played) std::abort();
        round = *played;
        body = json{{"ticket", std::string(180, 't')}, {"recording", RecordingText(round)}}.dump();
        folder =
            std::filesystem::temp_directory_path() / ("td-stages-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        store = server::OpenSqliteStore((folder / "s.sqlite").string(), error, 2);
        if (!store) std::abort();
        for (int i = 0; i < 1000; ++i)
            player = store->AddPlayer("h", "Player", 1);
    }
    ~Fixture() {
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void ParseSubmission(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        json parsed = json::parse(f.body);
        Recording round;
        if (ParseRecording(parsed.at("recording").get_ref<const std::string&>(), round))
            state.SkipWithError("the recording does not parse");
        benchmark::DoNotOptimize(round);
    }
    state.counters["bytes"] = double(f.body.size());
}
BENCHMARK(ParseSubmission)->Unit(benchmark::kMicrosecond);

void VerifyRound(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.verifier.Verify(f.round, 99));
    state.counters["frames"] = double(f.round.frames.size());
}
BENCHMARK(VerifyRound)->Unit(benchmark::kMicrosecond);

void StoreSubmit(benchmark::State& state) {
    Fixture& f = Shared();
    static std::int64_t n = 0; // the benchmark runs several times: every ticket new
    for (auto _ : state) {
        ++n;
        server::Submission sub{"stage" + std::to_string(n) + "-" + std::to_string(::getpid()),
                               1 + n % f.player,
                               false,
                               20000,
                               std::int32_t(n % 3000),
                               n};
        server::Places places;
        if (f.store->Submit(sub, &places) != server::SubmitResult::Stored)
            state.SkipWithError("not stored");
        benchmark::DoNotOptimize(places);
    }
}
BENCHMARK(StoreSubmit)->Unit(benchmark::kMicrosecond);

void StoreStanding(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->StandingOf(f.player, server::Board::AllTime, 0));
}
BENCHMARK(StoreStanding)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
