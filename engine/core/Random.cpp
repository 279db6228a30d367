/*
 * Spreads one seed over four state words, which every draw then steps; a ranged draw may take
 * several steps, so call order decides all later results.
 */
#include "engine/core/Random.h"

namespace td {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// k must be 1 to 63: a shift by 64 is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
} // namespace

void Random::Seed(std::uint64_t seed) {
    // Each call advances seed, so the words differ and even seed 0 avoids the all-zero state,
    // which would never change.
    for (auto& s : s_)
        s = SplitMix(seed);
}

// xoshiro256**
std::uint64_t Random::NextU64() {
    std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

std::int32_t Random::Range(std::int32_t minInclusive, std::int32_t maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uint64_t span = std::uint64_t(std::int64_t(maxInclusive) - minInclusive) + 1;
    // Reject the lowest 2^64 mod span values so every residue is equally likely.
    std::uint64_t threshold = (0 - span) % span;
    std::uint64_t r;
    // With span 6 the threshold is 4, so 0 to 3 are redrawn.
    do {
        r = NextU64();
    } while (r < threshold);
    return std::int32_t(std::int64_t(minInclusive) + std::int64_t(r % span));
}

} // namespace td
