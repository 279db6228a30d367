// Prints the first values of the game's random generator for a few seeds, one a line, for the
// golden check: a seed must replay the same game on every build and machine.

#include "engine/core/Random.h"

#include <cstdint>
#include <cstdio>
#include <limits>

int main() {
    const std::uint64_t seeds[] = {0, 1, 3, 5, 11, std::numeric_limits<std::int64_t>::max()};
    for (std::uint64_t seed : seeds) {
        td::Random random(seed);
        std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
        for (int i = 0; i < 4; ++i)
            std::printf("  u64 %016llx\n", static_cast<unsigned long long>(random.NextU64()));
        struct Span {
            std::int32_t min, max;
        } spans[] = {
            {0, 5},
            {-3, 3},
            {0, 99},
            {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}};
        for (auto span : spans) {
            std::printf("  range %d..%d:", span.min, span.max);
            for (int i = 0; i < 6; ++i)
                std::printf(" %d", random.Range(span.min, span.max));
            std::printf("\n");
        }
    }
}
