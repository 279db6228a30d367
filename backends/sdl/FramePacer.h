#pragma once
// Frame pacing for the desktop loop: frames are due at a fixed rate, the loop sleeps until the
// next one is due, and a frame that comes late moves the schedule instead of being followed by
// a burst of catch-up frames.

#include <cstdint>

namespace td::sdl {

/// Pure bookkeeping on times in seconds (any monotonic clock); the loop does the waiting.
class FramePacer {
public:
    /// rate 0 (uncapped) paces at kUncappedRate: a desktop never needs to spin.
    static constexpr int kUncappedRate = 60;

    explicit FramePacer(double now, int rate = 30);

    void SetRate(int rate);
    int Rate() const { return rate_; }
    double Interval() const { return 1.0 / rate_; }

    /// Seconds until the next frame is due; 0 when it is due now.
    double TimeUntilDue(double now) const;
    /// Starts a frame at now; returns the time elapsed since the previous frame began.
    double BeginFrame(double now);
    /// When the next frame is due.
    double DueAt() const { return due_; }
    /// Counts the frames due by now (at most `most`) as begun on time, for frames the loop had
    /// no need to run; the schedule goes on from the last of them. Returns how many.
    std::int64_t SkipDue(double now, std::int64_t most);

private:
    int rate_;
    double last_;
    double due_;
};

} // namespace td::sdl
