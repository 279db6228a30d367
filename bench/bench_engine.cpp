// One engine frame for a scene of the game's size: about 60 objects, 60 running routines and
// 20 tweens. Aim: well under 20 us a frame.
//   EngineFrame         that frame
//   EngineGetComponent  finding each of five components on an object of five (UI lookups in a
//                       frame: draw list, press dispatch, groups)
//   EngineTransform     a point into and out of the frame of an element four levels deep
//                       whose parents do not move (a press tested against a button)
//   EngineRest          a front end's rest at the end of a round: asking how many frames
//                       may be slept through and counting 300 of them (10 s at 30 Hz),
//                       with the game's four delayed calls waiting

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <benchmark/benchmark.h>

namespace {

using namespace td;

struct Spinner : ComponentOf<Spinner> {
    static constexpr const char* kTypeName = "Spinner";
    float angle = 0;
    void Update() override { angle += Time().deltaTime; }
    Routine Spin() {
        for (;;) {
            Owner().localScale.x = 1 + 0.01f * angle;
            co_await NextFrame();
        }
    }
};

void EngineFrame(benchmark::State& state) {
    Log log;
    Random random(1);
    Services services;
    services.log.Use(log);
    services.random.Use(random);
    Scene scene(services);
    auto& root = scene.CreateObject("root");
    std::vector<Spinner*> spinners;
    for (int i = 0; i < 60; ++i) {
        std::string name = "o";
        name += std::to_string(i); // "o" + string trips GCC 12's false -Wrestrict at -O3
        auto& o = scene.CreateObject(name, &root);
        o.AddComponent<UIRect>();
        spinners.push_back(&o.AddComponent<Spinner>());
    }
    scene.Load();
    scene.Advance(1.0f / 30);
    for (auto* s : spinners)
        s->StartRoutine(s->Spin());
    for (int i = 0; i < 20; ++i) {
        scene.GetTweens().Move(*root.Children()[i], Vec3{100, 100, 0}, 1e9f);
    }
    for (auto _ : state)
        scene.Advance(1.0f / 30);
    state.counters["objects"] = double(scene.ObjectCount());
}
BENCHMARK(EngineFrame);

void EngineGetComponent(benchmark::State& state) {
    Services services;
    Scene scene(services);
    auto& o = scene.CreateObject("o");
    o.AddComponent<Spinner>();
    o.AddComponent<UIRect>();
    o.AddComponent<UIImage>();
    o.AddComponent<UIGroup>();
    o.AddComponent<UIButton>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(o.GetComponent<UIRect>());
        benchmark::DoNotOptimize(o.GetComponent<UIImage>());
        benchmark::DoNotOptimize(o.GetComponent<UIGroup>());
        benchmark::DoNotOptimize(o.GetComponent<UIButton>());
        benchmark::DoNotOptimize(o.GetComponent<Camera>()); // none: the whole list
    }
}
BENCHMARK(EngineGetComponent);

void EngineTransform(benchmark::State& state) {
    Services services;
    Scene scene(services);
    GameObject* o = &scene.CreateObject("canvas");
    for (int depth = 0; depth < 4; ++depth) {
        o = &scene.CreateObject("level", o);
        o->AddComponent<UIRect>().anchoredPosition = {10, 20};
        o->localRotation = Quat::Euler(0, 0, 5);
        o->localScale = {1.5f, 1.5f, 1};
    }
    Vec3 p{3, 4, 0};
    for (auto _ : state) {
        p = o->InverseTransformPoint(o->TransformPoint(p));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(EngineTransform);

void EngineRest(benchmark::State& state) {
    Services services;
    Scene scene(services);
    scene.CreateObject("o").AddComponent<UIRect>();
    scene.Load();
    for (int i = 0; i < 4; ++i)
        scene.GetTweens().DelayedCall(
            1e9f, [] {}, i % 2 == 0);
    scene.Advance(1.0f / 30); // they begin
    for (auto _ : state) {
        std::int64_t frames = scene.IdleFrames(1.0f / 30, 300);
        scene.SkipIdleFrames(frames, 1.0f / 30);
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(EngineRest);

} // namespace

BENCHMARK_MAIN();
