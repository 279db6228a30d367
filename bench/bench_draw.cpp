// The draw list of a round on the shipped scene, as the window builds it every frame: the
// walk of the scene into items, and the comparison with the last frame's items that tells a
// backend what to paint (nothing, in most frames of a round).
//
//   DrawListBuild      BuildDrawList at the desktop's default window size
//   DrawListUnchanged  the items' looks of two frames compared (ChangedAreas), the same picture

#include "app/common/GameApp.h"
#include "engine/ui/DrawChanges.h"
#include "engine/ui/DrawList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace td;

constexpr float kFrame = 1.0f / 30;
const DrawTarget kWindow{{0, 0}, {504, 896}};

/// The shipped game with a round running: Play pressed, the menu gone, the board in place.
struct Round {
    GameApp app;
    Round() {
        if (auto error = app.Load(TILEDRIFT_ASSETS)) {
            std::fprintf(stderr, "%s\n", error->c_str());
            std::exit(1);
        }
        for (int i = 0; i < 90; ++i)
            app.Advance(kFrame);
        app.GetScene().PressPointer({540, 1376}); // Play
        for (int i = 0; i < 90; ++i)
            app.Advance(kFrame);
    }
};

void DrawListBuild(benchmark::State& state) {
    Round round;
    DrawList list;
    for (auto _ : state) {
        BuildDrawList(round.app.GetScene(), kWindow, list);
        benchmark::DoNotOptimize(list.items.data());
    }
    state.counters["items"] = double(list.items.size());
}

void DrawListUnchanged(benchmark::State& state) {
    Round round;
    DrawList list;
    BuildDrawList(round.app.GetScene(), kWindow, list);
    std::vector<ShownItem> shown, next;
    for (const DrawItem& item : list.items)
        shown.push_back(ShowItem(list, item));
    next = shown;
    for (auto _ : state)
        benchmark::DoNotOptimize(ChangedAreas(shown, next));
}

BENCHMARK(DrawListBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawListUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
