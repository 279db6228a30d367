#pragma once
// The game's one random generator. Its own integer range (not <random>'s distributions, whose
// results differ between standard libraries) so a seed replays the same game everywhere.

#include <cstdint>

namespace td {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { Seed(seed); }
    void Seed(std::uint64_t seed);
    std::uint64_t NextU64();
    /// Uniform integer in [minInclusive, maxInclusive], without modulo bias.
    /// Returns minInclusive when the range is empty or a single value.
    std::int32_t Range(std::int32_t minInclusive, std::int32_t maxInclusive);

private:
    std::uint64_t s_[4];
};

} // namespace td
