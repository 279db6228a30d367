#pragma once
// The idle policy every front end's frame loop follows, the desktop window's and the page's:
// frames the scene has no work for are not run but slept through, and counted as run on time
// once they have passed, so game time and every timing come out as if each had run.

#include "engine/core/FrameRest.h"

#include <cstdint>
#include <functional>

namespace td {

class Scene;

class HostLoop final : public IFrameRest {
public:
    /// The longest rest at once: a loop wakes now and then even when nothing is scheduled.
    static constexpr std::int64_t kMostRestFrames = 300;

    /// The scene outlives the loop.
    explicit HostLoop(Scene& scene) : scene_(scene) {}

    /// True while the front end needs every frame run although the scene is at rest (sounds
    /// being decoded, stand-in adverts counting their time in frames).
    std::function<bool()> busy;

    std::int64_t RestFrames(float interval) const override;
    bool StillRests(std::int64_t left, float interval) const override;
    std::int64_t SleptThrough(std::int64_t frames, float interval) override;

    /// A loop woken only for frames (a page's animation frames) that finds `due` frames due
    /// since the last one ran: all but the one about to run are counted as slept through, as
    /// far as they have no work. Returns how many were.
    std::int64_t CatchUp(std::int64_t due, float interval) {
        return SleptThrough(due - 1, interval);
    }

private:
    Scene& scene_;
};

} // namespace td
