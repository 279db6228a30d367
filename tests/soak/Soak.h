#pragma once
// The soak: whole games of random play on the shipped data (taps, presses, every control,
// background and foreground, test adverts watched or closed early, every platform), with the
// game's invariants checked after every frame. What breaks comes back with the seed, the
// runner's options and the inputs so far as a headless script, so it can be played again.

#include <cstdint>
#include <string>
#include <vector>

namespace td::soak {

struct Options {
    /// Games are numbered from firstGame; each number picks its own seed, platform, time step
    /// and whether test adverts run, so a game can be run again alone.
    std::uint64_t firstGame = 0;
    std::uint64_t games = 1;
    /// Rounds each game plays before it ends (a round: Play to the menu again).
    int roundsPerGame = 20;
};

struct Result {
    std::uint64_t games = 0;
    std::uint64_t rounds = 0;
    std::uint64_t frames = 0;
    std::uint64_t videosWatched = 0;
    /// Videos watched to their end once their offer no longer stood, which give no time.
    std::uint64_t videosWithNoOffer = 0;
    std::uint64_t taps = 0;
    /// Empty when every invariant held; otherwise what broke, where, and how to replay it.
    std::vector<std::string> failures;
};

Result Run(const Options& options);

} // namespace td::soak
