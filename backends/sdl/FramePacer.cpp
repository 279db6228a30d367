#include "backends/sdl/FramePacer.h"

#include <algorithm>

namespace td::sdl {

FramePacer::FramePacer(double now, int rate) : last_(now), due_(now) {
    SetRate(rate);
}

void FramePacer::SetRate(int rate) {
    rate_ = rate > 0 ? rate : kUncappedRate;
}

double FramePacer::TimeUntilDue(double now) const {
    return std::max(0.0, due_ - now);
}

double FramePacer::BeginFrame(double now) {
    double elapsed = std::max(0.0, now - last_);
    last_ = now;
    due_ += Interval();
    // Late by more than a frame (a stall, a dragged window): start a fresh schedule from now.
    if (due_ < now) due_ = now + Interval();
    return elapsed;
}

std::int64_t FramePacer::SkipDue(double now, std::int64_t most) {
    std::int64_t frames = 0;
    while (frames < most && due_ <= now) {
        last_ = due_;
        due_ += Interval();
        ++frames;
    }
    return frames;
}

} // namespace td::sdl
