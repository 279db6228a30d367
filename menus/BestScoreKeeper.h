#pragma once
// Keeps a round's score on disk as the round ends, before the menu has shown it.

#include "engine/core/Scene.h"

#include <cstdint>

namespace td {

/// The answer to GameOver: a score that beats the stored best is kept at once (the menu
/// stores and celebrates it some 2 s later, once it has slid in, and a game killed in
/// between would lose it). What the game reads stays as it was, so the menu still finds the
/// new best. Main thread only.
class BestScoreKeeper : public ComponentOf<BestScoreKeeper> {
public:
    static constexpr const char* kTypeName = "BestScoreKeeper";

    void KeepRoundScore(std::int32_t score);
};

} // namespace td
