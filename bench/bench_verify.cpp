// What proving a ranked round costs the server, in CPU time:
//   VerifyRound        RoundVerifier::Verify of a round of the shipped data: a fresh game
//                      copied from the one built once for the data version, the menu to the
//                      round's start, then the round's recorded frames
//   VerifyStartOnly    the same with a round cut to its first frame (refused at the end):
//                      the start-up alone, which the round's frames come on top of
//   VerifyRoundLoaded  VerifyRound on a game built from the version's documents (parsed
//                      once) instead of copied, as replays were made before
//   ReplayFromDisk     the headless runner's way for comparison: the game loaded from the
//                      data folder on disk, then the same frames
// Aim: a replay costs about the round's frames, not the start-up (a headless round was
// 10.7 ms of CPU, of which 8.4 ms start-up).

#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"

#include <benchmark/benchmark.h>

namespace {

using namespace td;

struct Fixture {
    RoundVerifier verifier{"bench"};
    Recording round;
    Fixture() {
        std::string hash, error;
        if (verifier.AddDataFolder(TILEDRIFT_ASSETS, hash)) std::abort();
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.trace = false;
        HeadlessGame game(options);
        if (game.Load()) std::abort();
        RoundPlay play;
        play.tapEvery = 0.5;
        auto played = PlayRankedRound(game, 99, "bench", play, error);
        if (!played) std::abort();
        round = *played;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void VerifyRound(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        RoundVerdict verdict = f.verifier.Verify(f.round, 99);
        if (!verdict.score) state.SkipWithError(verdict.refusal.c_str());
        benchmark::DoNotOptimize(verdict);
    }
    state.counters["frames"] = double(f.round.frames.size());
}
BENCHMARK(VerifyRound)->Unit(benchmark::kMillisecond);

void VerifyRoundLoaded(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        RoundVerdict verdict = f.verifier.VerifyLoaded(f.round, 99);
        if (!verdict.score) state.SkipWithError(verdict.refusal.c_str());
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(VerifyRoundLoaded)->Unit(benchmark::kMillisecond);

void VerifyStartOnly(benchmark::State& state) {
    Fixture& f = Shared();
    Recording first = f.round;
    first.frames.resize(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.verifier.Verify(first, 99));
}
BENCHMARK(VerifyStartOnly)->Unit(benchmark::kMillisecond);

void ReplayFromDisk(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.trace = false;
        HeadlessGame game(options);
        if (game.Load()) std::abort();
        game.App().services.roundSeed = 99;
        for (int i = 0; i < 600 && game.Click("PlayButton") == false; ++i)
            game.Step(0.1);
        for (int i = 0; i < 40; ++i)
            game.Step(0.1);
        Recording rest = f.round;
        ReplayFrames(rest, game);
    }
}
BENCHMARK(ReplayFromDisk)->Unit(benchmark::kMillisecond);

} // namespace
