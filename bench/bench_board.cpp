// The board's frame costs on the shipped scene, with its board at the shipped 6 x 8 and
// stretched to 32 x 32, 64 x 64 and 128 x 128, to show how they grow with the number of tiles.
//
//   BoardIdleFrame    a frame of the running board with nothing happening (the baseline)
//   BoardTapFrame     a frame in which a press collects a group of three
//   BoardChangeFrame  frames of a grid change: /0 the frame it starts in (a new tile per line,
//                     one routine for every tile of the change), /1 a frame of gliding, /2 the
//                     frame the tiles arrive in (grid entries, names, the leaving tiles
//                     destroyed)
// Aim on the shipped board: under 20 us for a tap frame and for each grid change frame.

#include "app/common/GameApp.h"
#include "board/BoardBuilder.h"
#include "board/GameSettings.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Preferences.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using namespace td;

constexpr float kFrame = 1.0f / 30;

/// The shipped game with its board resized before it is built, running a round, on the
/// services' own stand-ins: silent audio (a recording would grow with every iteration),
/// preferences in memory and fixed font metrics.
struct Game {
    GameApp app;
    MatchModeRectRectangle* mode = nullptr;

    Game(std::int32_t width, std::int32_t height) {
        if (auto error = app.Load(TILEDRIFT_ASSETS)) {
            std::fprintf(stderr, "%s\n", error->c_str());
            std::exit(1);
        }
        GameObject* board = app.GetScene().Find("Board");
        auto* builder = board->GetComponent<BoardBuilder>();
        builder->Width = width;
        builder->Height = height;
        mode = board->GetComponent<MatchModeRectRectangle>();
        app.Advance(kFrame);
        mode->SetStarted(true);
        mode->ChangeGrid(25); // above the power-up time: every new kind is a plain colour
        Settle();
    }
    /// Runs until the tiles are in place and the start-up transition is over: its camera
    /// zoom moves every tile on the screen.
    void Settle() {
        int frames = 0;
        do {
            app.Advance(kFrame);
            if (++frames > 600) {
                std::fprintf(stderr, "the board did not come to rest within 20 s\n");
                std::exit(1);
            }
        } while (mode->AnyTileMoving() || app.GetScene().GetTweens().PlayingCount() > 0);
        for (int i = 0; i < 10; ++i)
            app.Advance(kFrame);
    }
    Vec2 PixelOf(BoardPoint p) {
        Scene& scene = app.GetScene();
        auto* builder = mode->Builder();
        Vec3 world = builder->Owner().TransformPoint(builder->Map().ToPosition(p));
        return Camera::Main(scene)->WorldToViewport(world, scene.ViewportSize());
    }
};

void BoardIdleFrame(benchmark::State& state) {
    Game game(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    for (auto _ : state)
        game.app.Advance(kFrame);
    state.counters["tiles"] = double(state.range(0) * state.range(1));
}

void BoardTapFrame(benchmark::State& state) {
    Game game(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    auto& grid = game.mode->matchGrid;
    const Vec2 pixel = game.PixelOf({1, 0});
    const GameEvent* addScore = game.mode->AddScore;
    std::int32_t points = 0;
    game.app.eventMonitor = [&](const GameEvent& e, const EventPayload& payload) {
        if (&e == addScore) points = payload.sentInt;
    };
    const std::int32_t gain = 3 * game.mode->settings->ScoreGainedPerCell;
    std::int64_t collected = 0;
    for (auto _ : state) {
        // Three blue tiles in the bottom row, walled off by orange ones: the group to collect.
        for (std::int32_t x = 0; x < 3; ++x) {
            grid.Get({x, 0})->Type = CellType::BLUE;
            grid.Get({x, 1})->Type = CellType::ORANGE;
        }
        grid.Get({3, 0})->Type = CellType::ORANGE;
        points = 0;
        game.app.GetScene().PressPointer(pixel);
        game.app.Advance(kFrame);
        // The score the board reports, not a tile's scale: a tile tapped again while it still
        // grows has two growing routines, and the older one may have just set it to full size.
        collected += points == gain;
        // A tile still growing back takes no tap: the next tap waits until they have grown.
        state.PauseTiming();
        for (int frames = 0;
             frames < 300 && (grid.Get({0, 0})->growing > 0 || grid.Get({1, 0})->growing > 0 ||
                              grid.Get({2, 0})->growing > 0);
             ++frames)
            game.app.Advance(kFrame);
        state.ResumeTiming();
    }
    if (collected != state.iterations()) state.SkipWithError("a tap did not collect its group");
    if (game.PixelOf({1, 0}) != pixel) state.SkipWithError("the board moved on the screen");
    state.counters["tiles"] = double(state.range(0) * state.range(1));
}

void BoardChangeFrame(benchmark::State& state) {
    Game game(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const int phase = int(state.range(2));
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double timed = 0;
        auto frame = [&](bool time, bool change) {
            auto start = Clock::now();
            if (change) game.mode->ChangeGrid(12);
            game.app.Advance(kFrame);
            if (time) timed = std::chrono::duration<double>(Clock::now() - start).count();
        };
        frame(phase == 0, true);
        for (int i = 0; i < 6; ++i)
            frame(false, false);
        frame(phase == 1, false);
        while (game.mode->AnyTileMoving())
            frame(phase == 2, false); // the last one timed
        state.SetIterationTime(timed);
    }
    state.counters["tiles"] = double(state.range(0) * state.range(1));
}

constexpr std::pair<int, int> kSizes[] = {{6, 8}, {32, 32}, {64, 64}, {128, 128}};

void Sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : kSizes)
        b->Args({w, h});
}
void SizesAndPhases(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : kSizes)
        for (int phase = 0; phase < 3; ++phase)
            b->Args({w, h, phase});
}

BENCHMARK(BoardIdleFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoardTapFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoardChangeFrame)->Apply(SizesAndPhases)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
