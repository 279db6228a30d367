#pragma once
// How a front end's frame loop rests between frames with work. The front ends share one
// policy (the game's, above the backends); a backend's loop is handed it and asks it.

#include <cstdint>

namespace td {

class IFrameRest {
public:
    virtual ~IFrameRest() = default;
    /// How many of the coming frames, each of `interval` seconds, the loop may sleep through
    /// instead of running: neither the scene nor the front end has work for them. 0: run the
    /// next frame.
    virtual std::int64_t RestFrames(float interval) const = 0;
    /// Whether the `left` frames of a rest still have no work after the loop handled input
    /// during it; when not, the rest ends and the next frame runs.
    virtual bool StillRests(std::int64_t left, float interval) const = 0;
    /// Counts up to `frames` frames the loop did not run as run, as many as have no work, from
    /// the first on; returns how many it counted. Called for the frames that came due during
    /// a rest before the input that ended it is handled, as they came before it.
    virtual std::int64_t SleptThrough(std::int64_t frames, float interval) = 0;
};

} // namespace td
