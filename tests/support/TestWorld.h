#pragma once
// A headless world for tests: a scene with recording audio, in-memory preferences, fixed font
// metrics, a seeded random generator and a captured log, advanced by a fixed step.

#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Platform.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <memory>
#include <string>
#include <vector>

namespace td::test {

struct TestWorld {
    explicit TestWorld(std::uint64_t seed = 1) : random(seed), capture(log) {
        services.log.Use(log);
        services.random.Use(random);
        services.audio.Use(audio);
        services.prefs.Use(prefs);
        services.urls = &urls;
        services.fonts.Use(fonts);
        services.mainThread.Use(mainThread);
        scene = std::make_unique<Scene>(services);
    }
    /// Runs the load hooks once, then frames of step seconds.
    void Frames(int count, float step = 1.0f / 30) {
        if (!loaded) {
            scene->Load();
            loaded = true;
        }
        for (int i = 0; i < count; ++i)
            scene->Advance(step);
    }
    void Load() {
        if (!loaded) scene->Load();
        loaded = true;
    }

    Log log;
    Random random;
    RecordingAudio audio;
    MemoryPreferences prefs;
    RecordingUrlOpener urls;
    FixedFontMetrics fonts;
    MainThreadQueue mainThread;
    Services services;
    LogCapture capture;
    std::unique_ptr<Scene> scene;
    bool loaded = false;
};

} // namespace td::test
