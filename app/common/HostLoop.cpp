/*
 * Turns the scene's count of idle frames into rests: RestFrames proposes a length, StillRests
 * checks what is left of it, and SleptThrough skips only those frames that are still idle.
 */
#include "app/common/HostLoop.h"

#include "engine/core/Scene.h"

namespace td {

std::int64_t HostLoop::RestFrames(float interval) const {
    if (busy && busy()) return 0;
    return scene_.IdleFrames(interval, kMostRestFrames);
}

bool HostLoop::StillRests(std::int64_t left, float interval) const {
    return scene_.IdleFrames(interval, left) >= left;
}

std::int64_t HostLoop::SleptThrough(std::int64_t frames, float interval) {
    if (frames <= 0) return 0;
    std::int64_t idle = scene_.IdleFrames(interval, frames);
    if (idle > 0) scene_.SkipIdleFrames(idle, interval);
    return idle;
}

} // namespace td
